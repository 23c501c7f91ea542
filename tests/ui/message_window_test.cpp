#include <QTest>
class Empty : public QObject { Q_OBJECT };
QTEST_MAIN(Empty)
#include "message_window_test.moc"
