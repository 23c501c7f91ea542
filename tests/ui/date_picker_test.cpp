#include <QTest>
class Empty : public QObject { Q_OBJECT };
QTEST_MAIN(Empty)
#include "date_picker_test.moc"
