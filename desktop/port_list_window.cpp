#include "desktop/port_list_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/port_list.h"
#include "desktop/lan_select_form.h"
#include "desktop/message_box.h"
#include "desktop/port_entry_text.h"
#include "desktop/tool_tips.h"
#include "settings/stop_token.h"

namespace {

template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

PortListWindow::PortListWindow(TPortList& list, QWidget* parent)
    : QDialog(parent),
      FList(list),
      FModelSearchOnUpdate(list.searchOnUpdate),
      UsbDevCB(Named(new QComboBox, "UsbDevCB")),
      DeviceCountLabel(Named(new QLabel, "DeviceCountLabel")),
      AddPortBt(Named(new QPushButton("Manual Add Ethernet Port"), "AddPortBt")),
      AddPortTB(Named(new QLineEdit, "AddPortTB")),
      DeleteButton(Named(new QPushButton("Delete Selected Ethernet Port"), "DeleteButton")),
      RefreshButton(Named(new QPushButton("Refresh"), "RefreshButton")),
      FLanSelect(new LanSelectForm(this)) {
  setWindowTitle("Form1");
  ShowMessage = [this](const QString& text) {
    ShowMessageBox(this, QMessageBox::Information, windowTitle(), text);
  };
  AddPortTB->setPlaceholderText("<enter manual ip address here>");
  auto* okButton = Named(new QPushButton("OK"), "OKButton");
  auto* cancelButton = Named(new QPushButton("Cancel"), "CancelButton");
  okButton->setDefault(true);
  UsbDevCB->setToolTip(
      "Every port a cut can go to: USB cutters, cutters found on the networks and addresses added by hand; "
      "choose an address here to delete it");
  DeviceCountLabel->setToolTip("How many ports the list above holds");
  AddPortTB->setToolTip(
      "The address of a network cutter, four numbers with full stops between, such as 192.168.1.20");
  AddPortBt->setToolTip("Add the address typed beside this button to the list");
  DeleteButton->setToolTip("Remove the address chosen in the list (only addresses added by hand)");
  RefreshButton->setToolTip("Look for USB cutters and search the local networks for cutters again");
  okButton->setToolTip(TipWithKeys("Close this window; the main window's list of ports follows it",
                                   QKeySequence(Qt::Key_Return)));
  cancelButton->setToolTip(TipWithKeys("Close this window; addresses added or deleted here stay so",
                                       QKeySequence(Qt::Key_Escape)));
  AddPortBt->setAutoDefault(false);
  DeleteButton->setAutoDefault(false);
  RefreshButton->setAutoDefault(false);

  // Rows of their own, so that no caption shares a column with another
  // row's: each row is as wide as its captions need, and the window never
  // narrower than its widest row.
  auto* ports = new QHBoxLayout;
  ports->addWidget(UsbDevCB, 1);
  ports->addWidget(DeviceCountLabel);
  auto* manual = new QHBoxLayout;
  manual->addWidget(AddPortTB, 1);
  manual->addWidget(AddPortBt);
  manual->addWidget(DeleteButton);
  auto* closing = new QHBoxLayout;
  closing->addWidget(RefreshButton);
  closing->addStretch(1);
  closing->addWidget(okButton);
  closing->addWidget(cancelButton);
  auto* rows = new QVBoxLayout(this);
  rows->setSizeConstraint(QLayout::SetMinimumSize);
  rows->addLayout(ports);
  rows->addLayout(manual);
  rows->addStretch(1);
  rows->addLayout(closing);

  connect(AddPortBt, &QPushButton::clicked, this, &PortListWindow::AddPortBtClick);
  connect(DeleteButton, &QPushButton::clicked, this, &PortListWindow::DeleteButtonClick);
  connect(RefreshButton, &QPushButton::clicked, this, &PortListWindow::RefreshButtonClick);
  connect(okButton, &QPushButton::clicked, this, &PortListWindow::accept);
  connect(cancelButton, &QPushButton::clicked, this, &PortListWindow::reject);
  connect(UsbDevCB, &QComboBox::activated, this, &PortListWindow::usbdevcbChange);

  // Searching is left to Refresh, off this thread.
  FList.searchOnUpdate = false;
  FList.RefreshButtonClick();
  ShowLists();
  // Sized by the captions as they will be drawn (the style and font come with polishing).
  ensurePolished();
  rows->activate();
  resize(std::max(661, sizeHint().width()), std::max(134, sizeHint().height()));
}

PortListWindow::~PortListWindow() {
  StopSearch();
  FList.searchOnUpdate = FModelSearchOnUpdate;
}

void PortListWindow::ShowLists() {
  ShowPortChoices(*UsbDevCB, FList.UsbDevCB);
  DeviceCountLabel->setText(QString::fromStdString(FList.DeviceCountText()));
  FLanSelect->repoplist(FList.LanCB);
}

void PortListWindow::usbdevcbChange(int index) {
  if (index >= 0) FList.usbdevcbChange(static_cast<std::size_t>(index));
}

void PortListWindow::AddPortBtClick() {
  // The model checks the text (digits and full stops only) before it
  // reaches the manual addresses, and says why it refuses one.
  if (!FList.AddPortBtClick(AddPortTB->text().toStdString()))
    ShowMessage(QString::fromStdString(FList.LastMessage()));
  ShowLists();
}

void PortListWindow::DeleteButtonClick() {
  const bool removed = FList.DeleteButtonClick();
  ShowLists();
  if (!removed) ShowMessage(QString::fromStdString(FList.LastMessage()));
}

void PortListWindow::RefreshButtonClick() {
  if (Searching()) return;
  RefreshButton->setEnabled(false);
  const int search = ++FSearchNumber;
  FSearch = orvex::jthread([this, search](orvex::stop_token stop) {
    FList.SearchNetworks(stop);
    // Which search ended travels beside the call, not in it: the call only
    // wakes the user-interface thread, and nothing else crosses threads
    // inside Qt's event queue.
    FFinishedSearch.store(search);
    QMetaObject::invokeMethod(this, "SearchFinished", Qt::QueuedConnection);
  });
}

void PortListWindow::SearchFinished() {
  // A search stopped by closing shows no late result.
  if (FFinishedSearch.load() != FSearchNumber || !Searching()) return;
  FSearch.join();
  RefreshButton->setEnabled(true);
  FList.RefreshButtonClick();  // the devices again, and what the search found
  ShowLists();
}

void PortListWindow::StopSearch() {
  if (!Searching()) return;
  FSearch.request_stop();
  FSearch.join();
  RefreshButton->setEnabled(true);
}

void PortListWindow::done(int result) {
  StopSearch();
  QDialog::done(result);
}

bool ShowPortListWindow(QWidget* parent, TPortList& list) {
  PortListWindow window(list, parent);
  return window.exec() == QDialog::Accepted;
}
