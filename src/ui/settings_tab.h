// The "設定" tab: each setting with the button that changes it.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace tovrak {

class MainModel;

class SettingsTab : public QWidget {
  Q_OBJECT
 public:
  // `model` must outlive the tab.
  SettingsTab(const MainModel& model, QWidget* parent = nullptr);
  void Refresh();

  QPushButton* cmdSeconds;
  QLineEdit* txtCheckInterval;
  QPushButton* cmdPOTime;
  QLineEdit* txtPOTime;
  QPushButton* cmdBackupDir;
  QLineEdit* txtOrderDir;  // the only field that can be typed into
  QCheckBox* chkHideInTray;
  QPushButton* cmdSetFTPRoot;
  QLineEdit* txtFTPRoot;
  QPushButton* cmdDataSource;
  QLineEdit* txtDataSource;
  QRadioButton* optDBProvider[2];  // "SQL Server", "Postgres"

 private:
  const MainModel& m_;
};

}  // namespace tovrak
