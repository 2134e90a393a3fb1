// The seeds a seed box holds, and the order of a run's queries with the
// progress steps between them, without a window.
#include "common/RunOrder.h"

#include <QTest>

namespace {

// A move as a test writes it: "ask <query>" or "step <position> <query>".
QString Written(const RunOrder::Move& move) {
    switch (move.kind) {
    case RunOrder::Move::Kind::Ask:
        return "ask " + move.query;
    case RunOrder::Move::Kind::Step:
        return QString("step %1 %2").arg(move.position).arg(move.query);
    case RunOrder::Move::Kind::End:
        break;
    }
    return "end";
}

// Every move of a run from where order stands; each query answered with
// what reply gives it.
QStringList Moves(RunOrder& order, const std::function<QStringList(const QString&)>& reply) {
    QStringList moves;
    for (RunOrder::Move move = order.Next(); move.kind != RunOrder::Move::Kind::End;
         move = order.Next()) {
        moves << Written(move);
        if (move.kind == RunOrder::Move::Kind::Step) {
            order.Stepped();
            continue;
        }
        StringList keys;
        for (const QString& k : reply(move.query))
            keys.Add(k);
        order.Answered(keys);
    }
    return moves;
}

// The first stage of "<seed> 0" and "<seed> 1" brings two suggestions, every
// other query none, so that a high run stays short.
QStringList FewSuggestions(const QString& query) {
    const QStringList words = query.split(' ');
    if (words.size() == 2 && (words[1] == "0" || words[1] == "1"))
        return {query + " x", query + " y"};
    return {};
}

} // namespace

class RunOrderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void seedsOfABox_data();
    void seedsOfABox();
    void orderAtEachVolume_data();
    void orderAtEachVolume();
    void seedsOneAfterAnother_data();
    void seedsOneAfterAnother();
    void nextQueryAndLastStep();
};

void RunOrderTest::initTestCase() {
    MainFrm::SearchExt.Clear();
    for (const char c : QByteArray("0123456789abcdefghijklmnopqrstuvwxyz"))
        MainFrm::SearchExt.Add(QString(QLatin1Char(c)));
}

void RunOrderTest::seedsOfABox_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("seeds");
    QTest::newRow("commas and spaces") << "garden hose, hose reel,watering can"
                                       << QStringList{"garden hose", "hose reel", "watering can"};
    QTest::newRow("tabs and blanks trimmed, empty pieces dropped")
        << " \tgarden hose ,, ,hose reel,\t" << QStringList{"garden hose", "hose reel"};
    QTest::newRow("a seed again in another case")
        << "Gießkanne, garden hose, GIESSKANNE, Garden Hose"
        << QStringList{"Gießkanne", "garden hose", "GIESSKANNE"};
    QTest::newRow("no comma: as typed") << "  garden hose " << QStringList{"  garden hose "};
    QTest::newRow("empty box") << "" << QStringList{""};
    QTest::newRow("only commas: as typed") << " , ," << QStringList{" , ,"};
    QTest::newRow("pasted lines") << SeedsOnOneLine("garden hose\r\nhose reel\n\n\rwatering can\n")
                                  << QStringList{"garden hose", "hose reel", "watering can"};
    QTest::newRow("other scripts")
        << "ガーデンホース, خرطوم حديقة, Gartenschlauch"
        << QStringList{"ガーデンホース", "خرطوم حديقة", "Gartenschlauch"};
}

void RunOrderTest::seedsOfABox() {
    QFETCH(QString, box);
    QFETCH(QStringList, seeds);
    QCOMPARE(SeedsOf(box), seeds);
}

void RunOrderTest::orderAtEachVolume_data() {
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("firstPosition");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("end");
    QTest::newRow("low") << 0 << 1 << 72
                         << QStringList{"ask mug 0", "step 1 mug 0", "ask mug 1", "step 2 mug 1"}
                         << QStringList{"ask mug z", "step 36 mug z"};
    QTest::newRow("medium") << 1 << 1 << 2592
                            << QStringList{"ask mug 00", "step 1 mug 00", "ask mug 01"}
                            << QStringList{"ask mug zz", "step 1296 mug zz"};
    // Each second-stage query goes with every first-stage suggestion, in
    // its order; a step with none shows the last one of the run.
    QTest::newRow("high") << 2 << 0 << 36 + 2 * 72 + 1296
                          << QStringList{"ask mug 0",        "ask mug 0 x 0", "ask mug 0 y 0",
                                         "step 1 mug 0 y 0", "ask mug 0 x 1", "ask mug 0 y 1",
                                         "step 2 mug 0 y 1"}
                          << QStringList{"step 1295 mug 1 y z", "step 1296 mug 1 y z"};
}

void RunOrderTest::orderAtEachVolume() {
    QFETCH(int, volume);
    QFETCH(int, firstPosition);
    QFETCH(int, moves);
    QFETCH(QStringList, start);
    QFETCH(QStringList, end);
    RunOrder order({"mug"}, volume);
    QCOMPARE(order.Maximum(), volume == 0 ? 36 : 1296);
    QCOMPARE(order.FirstPosition(), firstPosition);
    const QStringList all = Moves(order, FewSuggestions);
    QCOMPARE(all.size(), moves);
    QCOMPARE(all.mid(0, start.size()), start);
    QCOMPARE(all.mid(all.size() - end.size()), end);
}

void RunOrderTest::seedsOneAfterAnother_data() {
    QTest::addColumn<int>("volume");
    QTest::newRow("low") << 0;
    QTest::newRow("medium") << 1;
    QTest::newRow("high") << 2;
}

// Two seeds ask what two runs of one seed ask, in turn; the second's steps
// go on from the first's, so the progress spans both and never goes back.
void RunOrderTest::seedsOneAfterAnother() {
    QFETCH(int, volume);
    RunOrder mug({"mug"}, volume);
    RunOrder cup({"cup"}, volume);
    RunOrder both({"mug", "cup"}, volume);
    QCOMPARE(both.Maximum(), 2 * mug.Maximum());
    QStringList expected = Moves(mug, FewSuggestions);
    const int offset = mug.Maximum();
    for (const QString& move : Moves(cup, FewSuggestions)) {
        QStringList words = move.split(' ');
        if (words[0] == "step") words[1] = QString::number(words[1].toInt() + offset);
        expected << words.join(' ');
    }
    const QStringList all = Moves(both, FewSuggestions);
    QCOMPARE(all, expected);
    int last = 0;
    for (const QString& move : all) {
        if (!move.startsWith("step")) continue;
        QCOMPARE(move.split(' ')[1].toInt(), last + 1);
        ++last;
    }
    QCOMPARE(last, both.Maximum());
}

// Where a run stands: the query it asks next (none once a step is due or
// the run is over), the seed, and the last step shown.
void RunOrderTest::nextQueryAndLastStep() {
    RunOrder order({"mug", "cup"}, 0);
    QCOMPARE(order.NextQuery(), QString("mug 0"));
    QVERIFY(!order.LastStep());
    for (int i = 0; i < 36; ++i) {
        order.Answered({});
        order.Stepped();
    }
    QCOMPARE(order.Seed(), QString("cup"));
    QCOMPARE(order.NextQuery(), QString("cup 0"));
    QCOMPARE(Written(*order.LastStep()), QString("step 36 mug z"));
    order.Answered({});
    QCOMPARE(order.NextQuery(), QString());
    QCOMPARE(Written(order.Next()), QString("step 37 cup 0"));
}

QTEST_MAIN(RunOrderTest)
#include "tst_runorder.moc"
