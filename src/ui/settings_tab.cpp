/*
 * The settings tab pairs buttons with fields for the service settings, adds a tray checkbox and
 * two exclusive provider options, and lays them out in a five-row grid. Refresh copies the model's
 * settings and command states into the widgets. It writes a field only when its text differs and
 * blocks signals while setting checks, so a refresh does not look like operator input.
 */
#include "ui/settings_tab.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "shell/main_model.h"
#include "ui/qt_text.h"

namespace tovrak {

namespace {
QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  return b;
}

QLineEdit* Field(const char* name, bool readOnly, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(name);
  f->setReadOnly(readOnly);
  return f;
}

void SetText(QLineEdit* field, const std::string& text) {
  const QString q = Q(text);
  // setText moves the cursor; skipping equal text leaves the editable txtOrderDir undisturbed
  // while the operator types in it.
  if (field->text() != q) field->setText(q);
}

QFrame* Panel(const char* name, QWidget* parent) {
  auto* p = new QFrame(parent);
  p->setObjectName(name);
  p->setFrameShape(QFrame::StyledPanel);
  return p;
}
}  // namespace

SettingsTab::SettingsTab(const MainModel& model, QWidget* parent) : QWidget(parent), m_(model) {
  setObjectName("vsElastic2");
  cmdSeconds = Button("cmdSeconds", "資料檢查間隔(秒)", this);
  txtCheckInterval = Field("txtCheckInterval", true, this);
  cmdPOTime = Button("cmdPOTime", "轉入銷售檔時間", this);
  txtPOTime = Field("txtPOTime", true, this);

  // A bare panel: a frame or margin would push this row right of the others.
  auto* backupPath = new QWidget(this);
  backupPath->setObjectName("elaBackupPath");
  cmdBackupDir = Button("cmdBackupDir", "資料檔路徑", backupPath);
  // The only editable field; the others change only through their buttons' commands.
  txtOrderDir = Field("txtOrderDir", false, backupPath);
  auto* backupRow = new QHBoxLayout(backupPath);
  backupRow->setContentsMargins(0, 0, 0, 0);
  backupRow->addWidget(cmdBackupDir);
  backupRow->addWidget(txtOrderDir, 1);

  chkHideInTray = new QCheckBox("隱藏在系統列中", this);
  chkHideInTray->setObjectName("chkHideInTray");
  cmdSetFTPRoot = Button("cmdSetFTPRoot", "FTP根目錄", this);
  txtFTPRoot = Field("txtFTPRoot", true, this);
  cmdDataSource = Button("cmdDataSource", "主機名稱", this);
  txtDataSource = Field("txtDataSource", true, this);

  auto* providers = Panel("vsElastic6", this);
  optDBProvider[0] = new QRadioButton("SQL Server", providers);
  optDBProvider[0]->setObjectName("optDBProvider0");
  optDBProvider[1] = new QRadioButton("Postgres", providers);
  optDBProvider[1]->setObjectName("optDBProvider1");
  optDBProvider[0]->setChecked(true);  // selected until the settings say otherwise
  // The group makes the options exclusive: checking one unchecks the other.
  auto* group = new QButtonGroup(this);
  group->addButton(optDBProvider[0], 0);
  group->addButton(optDBProvider[1], 1);
  auto* providerRow = new QHBoxLayout(providers);
  providerRow->setContentsMargins(8, 4, 8, 4);
  providerRow->addWidget(optDBProvider[0]);
  providerRow->addWidget(optDBProvider[1]);
  providerRow->addStretch(1);

  // Buttons share one width so that their fields line up.
  for (QPushButton* b : {cmdSeconds, cmdPOTime, cmdBackupDir, cmdSetFTPRoot, cmdDataSource})
    b->setMinimumWidth(170);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setVerticalSpacing(10);
  grid->addWidget(cmdSeconds, 0, 0);
  grid->addWidget(txtCheckInterval, 0, 1);
  grid->addWidget(cmdPOTime, 0, 2);
  grid->addWidget(txtPOTime, 0, 3);
  // The path row spans all four columns as one widget, so its field can run the full width.
  grid->addWidget(backupPath, 1, 0, 1, 4);
  grid->addWidget(chkHideInTray, 2, 0, 1, 4);
  grid->addWidget(cmdSetFTPRoot, 3, 0);
  grid->addWidget(txtFTPRoot, 3, 1, 1, 3);
  grid->addWidget(cmdDataSource, 4, 0);
  grid->addWidget(txtDataSource, 4, 1);
  grid->addWidget(providers, 4, 2, 1, 2);
  // Only the field columns 1 and 3 stretch, so buttons keep their width. The empty row 5 takes any
  // spare height, keeping the rows at the top.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(5, 1);
}

void SettingsTab::Refresh() {
  SetText(txtCheckInterval, m_.service.settings.CheckInterval);
  SetText(txtPOTime, m_.service.settings.POTime);
  SetText(txtOrderDir, m_.service.settings.OrderDir);
  SetText(txtFTPRoot, m_.service.settings.FTPRoot);
  SetText(txtDataSource, m_.service.settings.DataSource);
  // On each refresh the buttons' enabled states follow the model's command states.
  cmdSeconds->setEnabled(m_.cmdSeconds().enabled);
  cmdPOTime->setEnabled(m_.cmdPOTime().enabled);
  cmdBackupDir->setEnabled(m_.cmdBackupDir().enabled);
  cmdDataSource->setEnabled(m_.cmdDataSource().enabled);
  {
    // Blocked so the model's value does not emit toggled as if the operator had clicked.
    const QSignalBlocker block(chkHideInTray);
    chkHideInTray->setChecked(m_.service.settings.HideForm);
  }
  // Any provider value other than 1 shows as option 0; for example, 2 or −1 both check
  // optDBProvider[0].
  const int opt = m_.optDBProvider == 1 ? 1 : 0;
  // Checked only when it is not already, so an unchanged choice emits nothing. Blocking the
  // checked option alone still lets the group uncheck the other one.
  if (!optDBProvider[opt]->isChecked()) {
    const QSignalBlocker block(optDBProvider[opt]);
    optDBProvider[opt]->setChecked(true);
  }
}

}  // namespace tovrak
