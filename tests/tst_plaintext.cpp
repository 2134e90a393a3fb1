// The text room's own rules: white space and trimming, and the plain-text
// excerpt of a page that a message quotes.
#include "platform/text/PlainTextExcerpt.h"
#include "platform/text/WhiteSpace.h"

#include <QTest>

// Each _data slot fills rows that Qt Test runs one at a time through the slot of the same name
// without the suffix; QFETCH reads a row's cells back by column name, so the names and types must
// match.
class PlainTextTest : public QObject {
    Q_OBJECT

private slots:
    void trimWhiteSpace_data();
    void trimWhiteSpace();
    void plainTextExcerpt_data();
    void plainTextExcerpt();
};

void PlainTextTest::trimWhiteSpace_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::addColumn<qsizetype>("end"); // TrimmedEnd
    // TrimmedEnd is the index just past the last kept character in the untrimmed text: 'b' sits at
    // index 8, so 9. The controls \x01 and \x1f count as white space here.
    QTest::newRow("controls and spaces at both ends") << "\t\r\n  a  b \x01\x1f "
                                                      << "a  b" << qsizetype(9);
    // With nothing kept, the end is 0.
    QTest::newRow("nothing but white space") << " \t "
                                             << "" << qsizetype(0);
    QTest::newRow("empty") << ""
                           << "" << qsizetype(0);
    // Unlike the controls below space, the no-break space and DEL are kept, so the end is the full
    // length, 3.
    QTest::newRow("no-break space and DEL stay") << "\u00A0a\x7f"
                                                 << "\u00A0a\x7f" << qsizetype(3);
}

void PlainTextTest::trimWhiteSpace() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QFETCH(qsizetype, end);
    QCOMPARE(TrimWhiteSpace(text), trimmed);
    QCOMPARE(TrimmedEnd(text), end);
}

void PlainTextTest::plainTextExcerpt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("excerpt");
    // words is exactly 80 characters long, so appending "een" makes 83 and forces a cut.
    const QString words = "one two three four five six seven eight nine ten eleven twelve "
                          "thirteen fourteen";
    QTest::newRow("plain text") << "Hello there"
                                << "Hello there";
    // Each tag acts as a word break, so the words come out single-spaced rather than run together.
    QTest::newRow("tags part words") << "<p>one</p><p>two</p><br/>three"
                                     << "one two three";
    // Whatever sits inside comments, STYLE or script, including "<b" and "</p>" in a script
    // string, must not leak out. Tag names match in any case, and "</script >" may carry a space.
    QTest::newRow("comments, styles and scripts dropped")
        << "<!-- a <p>hidden</p> note --><STYLE>p { color: red }</STYLE>"
           "<script type=\"x\">if (a<b) s = \"</p>[1]\";</script >Shown"
        << "Shown";
    // An unknown named entity stays as written; &#0; becomes U+FFFD.
    QTest::newRow("entities") << "&lt;b&gt; &amp; &quot;q&quot; &#39;s &#x41;&nbsp;B &unknown; &#0;"
                              << "<b> & \"q\" 's A B &unknown; \uFFFD";
    QTest::newRow("a lone < stays") << "a < b and 3<4"
                                    << "a < b and 3<4";
    // Here, unlike TrimWhiteSpace, the no-break space, U+2003, BEL and U+0085 each collapse to one
    // space.
    QTest::newRow("white space collapsed") << " \t a \r\n\n b\u00A0\u2003c\u0007d\u0085e "
                                           << "a b c d e";
    QTest::newRow("unterminated tag") << "text <div class="
                                      << "text";
    QTest::newRow("80 characters kept whole") << QString(80, 'a') << QString(80, 'a');
    // With 83 characters, the cut falls back to the last space before the limit, after "thirteen",
    // and "..." is appended.
    QTest::newRow("cut between words")
        << "<p>" + words + "een</p>" << words.left(words.lastIndexOf(' ')) + "...";
    // With no space to fall back to, exactly 80 characters are kept before "...".
    QTest::newRow("cut inside a long word") << QString(100, 'a') << QString(80, 'a') + "...";
    // 79 'a' plus a two-unit pair would end at 81, past the limit, so the cut comes before the
    // pair.
    QTest::newRow("a pair of surrogates stays whole")
        << QString(79, 'a') + "\U0001F600b" << QString(79, 'a') + "...";
    // The hex and decimal forms name the same code point and become a two-unit pair.
    QTest::newRow("a reference outside the BMP stays whole") << "&#x1F600; &#128512;"
                                                             << "\U0001F600 \U0001F600";
    // A message box would show a half pair as a broken character.
    const QChar high(0xD8D8);
    const QChar low(0xDC00);
    const QChar replacement(QChar::ReplacementCharacter);
    // Only the high-then-low pair near the end survives; every other lone half becomes U+FFFD.
    QTest::newRow("halves of pairs alone replaced")
        << QString(low) + "a" + high + "b" + high + high + low + high
        << QString(replacement) + "a" + replacement + "b" + replacement + high + low + replacement;
    // Each lone high half becomes one U+FFFD, so 78 'a' plus two replacements reach the 80 limit
    // before "...".
    QTest::newRow("a run of high halves cut") << QString(78, 'a') + QString(40, high)
                                              << QString(78, 'a') + QString(2, replacement) + "...";
}

void PlainTextTest::plainTextExcerpt() {
    QFETCH(QString, text);
    QFETCH(QString, excerpt);
    // All rows share the same 80-character limit.
    QCOMPARE(PlainTextExcerpt(text, 80), excerpt);
}

QTEST_GUILESS_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
