#pragma once
// A real main window over a temporary settings file, an empty USB device
// folder and no network search; message boxes and the save dialog are
// answered by the test and recorded.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "desktop/exception_window.h"
#include "desktop/main_window.h"
#include "desktop/progress_window.h"
#include "settings/app_settings.h"
#include "settings/settings_edit.h"
#include "support/temp_dir.h"

class MainWindowFixture : public ::testing::Test {
 protected:
  MainWindowFixture()
      : exceptions(""), usb(dir.file("dev"), kUsbDevicePattern), settingsFile(dir.file("OrvexPrintMac.ini")) {
    std::filesystem::create_directory(dir.file("dev"));
    SetExceptionReportForm(&exceptions);
    exceptions.NoRedisplayCheckBox()->setChecked(true);
  }
  ~MainWindowFixture() override {
    window.reset();
    SetExceptionReportForm(nullptr);
  }

  // Builds the window on vertexFile (and the settings file as it is now).
  void Open(const std::string& vertexFile, const std::string& pictureDir = ORVEX_MATERIAL_FLOW_DIR) {
    window.reset();  // one main window at a time: it installs the host
    settings = std::make_unique<AppSettings>(settingsFile);
    settings->load();
    settings->FFileName = vertexFile;
    list = std::make_unique<TPortList>(usb, nullptr, settings->manualports);
    list->searchOnUpdate = false;
    window = std::make_unique<TMainFrm>(TMainFrmParts{*settings, *list, pictureDir, &progress});
    window->SetFlowDuration(1);
    window->Host().messageDialog = [this](const std::string& text, TMsgButtons buttons) {
      messages.push_back(text);
      return buttons == TMsgButtons::MB_YesNo ? yesNoAnswer : TMsgResult::MR_OK;
    };
    window->Host().saveDialog = [this](const std::string&) { return saveAnswer; };
    window->resize(947, 535);
    window->show();
    WaitIdle();
  }

  // Writes the settings file with the cutter settings changed as named
  // ("DMF_ROTATE90=0") and the origin corner.
  void StoreSettings(const std::vector<std::string>& assignments, TOriginLocation origin) {
    AppSettings stored(settingsFile);
    stored.load();
    stored.SetOriginLocation(origin);
    ASSERT_TRUE(ApplySettingAssignments(stored.UserDevMode, assignments).empty());
    stored.SetDevPresent(true);
    ASSERT_TRUE(stored.save().IsOk());
  }

  // Waits until no job runs and no material-flow picture is up.
  void WaitIdle(int timeoutMs = 30000) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Busy(); }, timeoutMs));
    QCoreApplication::processEvents();
    ASSERT_FALSE(window->Busy());
  }

  void SelectPort(const std::string& text) {
    const int index = window->PrinterCB()->findText(QString::fromStdString(text));
    ASSERT_GE(index, 0) << text;
    window->PrinterCB()->setCurrentIndex(index);
  }

  std::string Label1() const { return window->Label1()->text().toStdString(); }

  TTempDir dir;
  TExceptionReportForm exceptions;
  TProgressFrm progress;
  TUsbList usb;
  std::string settingsFile;
  std::unique_ptr<AppSettings> settings;
  std::unique_ptr<TPortList> list;
  std::unique_ptr<TMainFrm> window;
  std::vector<std::string> messages;
  TMsgResult yesNoAnswer = TMsgResult::MR_Yes;  // the answer to a yes/no question
  std::optional<std::string> saveAnswer;
};
