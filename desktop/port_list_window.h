#pragma once
// The port list window (usbdevform, caption "Form1"): a view over the port
// list model with its master list (UsbDevCB), the device count, adding and
// deleting manual network addresses, Refresh, OK and Cancel.
//
// Refresh searches the networks on a worker thread; the window stays
// responsive, and the lists are rebuilt on the user-interface thread when the
// search ends. Closing the window ends a running search first. While the
// window exists, the model's own refreshes (after an add or a delete) do not
// search the networks; they show what the last search found.

#include <QDialog>
#include <atomic>
#include <functional>
#include <thread>

#include "settings/stop_token.h"

class LanSelectForm;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PortListModel;

// Shows the port list window over `list`; returns true on OK. The caller
// rebuilds its own port list (SetPortOne) and saves the settings, which hold
// the manual addresses.
bool ShowPortListWindow(QWidget* parent, PortListModel& list);

class PortListWindow : public QDialog {
  Q_OBJECT

 public:
  explicit PortListWindow(PortListModel& list, QWidget* parent = nullptr);
  ~PortListWindow() override;

  // Shows the model's lists as they are.
  void ShowLists();
  // Starts a network search (nothing when one is running).
  void RefreshButtonClick();
  bool Searching() const { return search_.joinable(); }

  // Shows the user why an add or a delete was refused: a message box unless
  // replaced.
  std::function<void(const QString&)> showMessage;

  // The holder of the discovered-cutter list; never shown by the window.
  LanSelectForm& LanSelect() const { return *lanSelect_; }

  void done(int result) override;

 private slots:
  // A search has ended (queued from its worker).
  void SearchFinished();

 private:
  void AddPortBtClick();
  void DeleteButtonClick();
  void UsbDevCbChange(int index);
  void StopSearch();

  PortListModel& list_;
  bool modelSearchOnUpdate_;  // the model's setting, given back on closing
  QComboBox* usbDevCb_;
  QLabel* deviceCountLabel_;
  QPushButton* addPortBt_;
  QLineEdit* addPortTb_;
  QPushButton* deleteButton_;
  QPushButton* refreshButton_;
  LanSelectForm* lanSelect_;
  int searchNumber_ = 0;                // the search started last
  std::atomic<int> finishedSearch_{0};  // the search that ended last
  orvex::jthread search_;
};
