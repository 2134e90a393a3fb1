// What the user reads about a reply that is not a suggestion list. The
// requests themselves are tested through GetAmazon (tst_getamazon).
#include "common/CompletionService.h"

#include <QTest>

class CompletionServiceTest : public QObject {
    Q_OBJECT

private slots:
    void plainTextExcerpt_data();
    void plainTextExcerpt();
    void mediaTypeInTheMessage_data();
    void mediaTypeInTheMessage();
};

void CompletionServiceTest::plainTextExcerpt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("excerpt");
    const QString words = "one two three four five six seven eight nine ten eleven twelve "
                          "thirteen fourteen";
    QTest::newRow("plain text") << "Hello there"
                                << "Hello there";
    QTest::newRow("tags part words") << "<p>one</p><p>two</p><br/>three"
                                     << "one two three";
    QTest::newRow("comments, styles and scripts dropped")
        << "<!-- a <p>hidden</p> note --><STYLE>p { color: red }</STYLE>"
           "<script type=\"x\">if (a<b) s = \"</p>[1]\";</script >Shown"
        << "Shown";
    QTest::newRow("entities") << "&lt;b&gt; &amp; &quot;q&quot; &#39;s &#x41;&nbsp;B &unknown; &#0;"
                              << "<b> & \"q\" 's A B &unknown; \uFFFD";
    QTest::newRow("a lone < stays") << "a < b and 3<4"
                                    << "a < b and 3<4";
    QTest::newRow("white space collapsed") << " \t a \r\n\n b\u00A0\u2003c\u0007d\u0085e "
                                           << "a b c d e";
    QTest::newRow("unterminated tag") << "text <div class="
                                      << "text";
    QTest::newRow("80 characters kept whole") << QString(80, 'a') << QString(80, 'a');
    QTest::newRow("cut between words")
        << "<p>" + words + "een</p>" << words.left(words.lastIndexOf(' ')) + "...";
    QTest::newRow("cut inside a long word") << QString(100, 'a') << QString(80, 'a') + "...";
    QTest::newRow("a pair of surrogates stays whole")
        << QString(79, 'a') + "\U0001F600b" << QString(79, 'a') + "...";
}

void CompletionServiceTest::plainTextExcerpt() {
    QFETCH(QString, text);
    QFETCH(QString, excerpt);
    QCOMPARE(PlainTextExcerpt(text, 80), excerpt);
}

void CompletionServiceTest::mediaTypeInTheMessage_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString start = "The storefront did not answer with suggestions ";
    QTest::newRow("parameters left out")
        << QByteArray("Text/HTML; charset=UTF-8") << "<p>x</p>" << start + "(text/html): x";
    QTest::newRow("nothing at all") << QByteArray() << "" << start + "(no content type)";
    QTest::newRow("only white space") << QByteArray("text/plain") << " \r\n"
                                      << start + "(text/plain)";
}

void CompletionServiceTest::mediaTypeInTheMessage() {
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(NotSuggestionsMessage(contentType, text), message);
}

QTEST_MAIN(CompletionServiceTest)
#include "tst_completionservice.moc"
