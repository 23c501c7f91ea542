// Qt's own dialogs as the program opens them: their buttons and labels come
// out in Traditional Chinese, and the folder chooser starts at the top.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include "ui/qt_dialogs.h"
#include "ui/qt_translations.h"
#include "ui/qt_ui.h"
#include "ui_test_support.h"

namespace tovrak {

namespace {
// Every text of `dialog` the operator reads that holds a Latin letter:
// a text left in English. An access key written the Chinese way, "選擇(&C)",
// is no English.
QStringList EnglishTexts(QWidget* dialog) {
  static const QRegularExpression latin("[A-Za-z]");
  static const QRegularExpression accessKey("\\(&[A-Za-z]\\)");
  QStringList english;
  auto check = [&](const QWidget* w, const QString& text) {
    if (w->isVisibleTo(dialog) && QString(text).remove(accessKey).contains(latin)) english << text;
  };
  for (const QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
    check(b, b->text());
    check(b, b->toolTip());
  }
  for (const QLabel* l : dialog->findChildren<QLabel*>()) check(l, l->text());
  return english;
}
}  // namespace

class QtTextsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QVERIFY(InstallQtTranslations()); }
  void init() { env_ = std::make_unique<test::ProgramDir>(); }
  void cleanup() { env_.reset(); }

  // The warning and information boxes of the program, with their one button.
  void messageBoxesAnswerInChinese() {
    QtUi ui;
    for (const bool warning : {true, false}) {
      QString button;
      QStringList english;
      test::WhileModal([&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->buttons().size(), 1);
        button = box->buttons().first()->text();
        english = EnglishTexts(box);
      });
      if (warning)
        ui.Warn("自動接收服務", "找不到檔案");
      else
        ui.Inform("自動接收服務", "2024/01/05 08:00:00");
      QCOMPARE(button, QString("確定"));
      QCOMPARE(english.join(" | "), QString());
    }
  }

  void folderChooserSpeaksChineseAndStartsAtTheTop() {
    QWidget owner;
    QtDialogs dialogs(&owner);
    QString start;
    QStringList english;
    QString accept;
    QString folderKind;  // as the detail view shows it
    test::WhileModal([&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(chooser);
      QCOMPARE(chooser->windowTitle(), QString("選擇轉入檔案目錄"));
      start = chooser->directory().absolutePath();
      folderKind = chooser->iconProvider()->type(QFileInfo(QDir::tempPath()));
      accept = chooser->labelText(QFileDialog::Accept);
      english = EnglishTexts(chooser);
    });
    QCOMPARE(dialogs.BrowseForFolder("選擇轉入檔案目錄"), std::string());  // closed: cancelled
    QCOMPARE(start, QDir::rootPath());
    QVERIFY(!accept.isEmpty());
    QCOMPARE(folderKind, QString("資料夾"));
    QCOMPARE(english.join(" | "), QString());
  }

 private:
  std::unique_ptr<test::ProgramDir> env_;
};

}  // namespace tovrak

QTEST_MAIN(tovrak::QtTextsTest)
#include "qt_texts_test.moc"
