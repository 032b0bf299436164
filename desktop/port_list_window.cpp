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

PortListWindow::PortListWindow(PortListModel& list, QWidget* parent)
    : QDialog(parent),
      list_(list),
      modelSearchOnUpdate_(list.searchOnUpdate),
      usbDevCb_(Named(new QComboBox, "UsbDevCB")),
      deviceCountLabel_(Named(new QLabel, "DeviceCountLabel")),
      addPortBt_(Named(new QPushButton("Manual Add Ethernet Port"), "AddPortBt")),
      addPortTb_(Named(new QLineEdit, "AddPortTB")),
      deleteButton_(Named(new QPushButton("Delete Selected Ethernet Port"), "DeleteButton")),
      refreshButton_(Named(new QPushButton("Refresh"), "RefreshButton")),
      lanSelect_(new LanSelectForm(this)) {
  setWindowTitle("Form1");
  showMessage = [this](const QString& text) {
    ShowMessageBox(this, QMessageBox::Information, windowTitle(), text);
  };
  addPortTb_->setPlaceholderText("<enter manual ip address here>");
  auto* okButton = Named(new QPushButton("OK"), "OKButton");
  auto* cancelButton = Named(new QPushButton("Cancel"), "CancelButton");
  okButton->setDefault(true);
  usbDevCb_->setToolTip(
      "Every port a cut can go to: USB cutters, cutters found on the networks and addresses added by hand; "
      "choose an address here to delete it");
  deviceCountLabel_->setToolTip("How many ports the list above holds");
  addPortTb_->setToolTip(
      "The address of a network cutter, four numbers with full stops between, such as 192.168.1.20");
  addPortBt_->setToolTip("Add the address typed beside this button to the list");
  deleteButton_->setToolTip("Remove the address chosen in the list (only addresses added by hand)");
  refreshButton_->setToolTip("Look for USB cutters and search the local networks for cutters again");
  okButton->setToolTip(TipWithKeys("Close this window; the main window's list of ports follows it",
                                   QKeySequence(Qt::Key_Return)));
  cancelButton->setToolTip(TipWithKeys("Close this window; addresses added or deleted here stay so",
                                       QKeySequence(Qt::Key_Escape)));
  addPortBt_->setAutoDefault(false);
  deleteButton_->setAutoDefault(false);
  refreshButton_->setAutoDefault(false);

  // Rows of their own, so that no caption shares a column with another
  // row's: each row is as wide as its captions need, and the window never
  // narrower than its widest row.
  auto* ports = new QHBoxLayout;
  ports->addWidget(usbDevCb_, 1);
  ports->addWidget(deviceCountLabel_);
  auto* manual = new QHBoxLayout;
  manual->addWidget(addPortTb_, 1);
  manual->addWidget(addPortBt_);
  manual->addWidget(deleteButton_);
  auto* closing = new QHBoxLayout;
  closing->addWidget(refreshButton_);
  closing->addStretch(1);
  closing->addWidget(okButton);
  closing->addWidget(cancelButton);
  auto* rows = new QVBoxLayout(this);
  rows->setSizeConstraint(QLayout::SetMinimumSize);
  rows->addLayout(ports);
  rows->addLayout(manual);
  rows->addStretch(1);
  rows->addLayout(closing);

  connect(addPortBt_, &QPushButton::clicked, this, &PortListWindow::AddPortBtClick);
  connect(deleteButton_, &QPushButton::clicked, this, &PortListWindow::DeleteButtonClick);
  connect(refreshButton_, &QPushButton::clicked, this, &PortListWindow::RefreshButtonClick);
  connect(okButton, &QPushButton::clicked, this, &PortListWindow::accept);
  connect(cancelButton, &QPushButton::clicked, this, &PortListWindow::reject);
  connect(usbDevCb_, &QComboBox::activated, this, &PortListWindow::UsbDevCbChange);

  // Searching is left to Refresh, off this thread.
  list_.searchOnUpdate = false;
  list_.RefreshButtonClick();
  ShowLists();
  // Sized by the captions as they will be drawn (the style and font come with polishing).
  ensurePolished();
  rows->activate();
  resize(std::max(661, sizeHint().width()), std::max(134, sizeHint().height()));
}

PortListWindow::~PortListWindow() {
  StopSearch();
  list_.searchOnUpdate = modelSearchOnUpdate_;
}

void PortListWindow::ShowLists() {
  ShowPortChoices(*usbDevCb_, list_.usbDevCb);
  deviceCountLabel_->setText(QString::fromStdString(list_.DeviceCountText()));
  lanSelect_->RePopList(list_.lanCb);
}

void PortListWindow::UsbDevCbChange(int index) {
  if (index >= 0) list_.UsbDevCbChange(static_cast<std::size_t>(index));
}

void PortListWindow::AddPortBtClick() {
  // The model checks the text (digits and full stops only) before it
  // reaches the manual addresses, and says why it refuses one.
  if (!list_.AddPortBtClick(addPortTb_->text().toStdString()))
    showMessage(QString::fromStdString(list_.LastMessage()));
  ShowLists();
}

void PortListWindow::DeleteButtonClick() {
  const bool removed = list_.DeleteButtonClick();
  ShowLists();
  if (!removed) showMessage(QString::fromStdString(list_.LastMessage()));
}

void PortListWindow::RefreshButtonClick() {
  if (Searching()) return;
  refreshButton_->setEnabled(false);
  const int search = ++searchNumber_;
  search_ = orvex::jthread([this, search](orvex::stop_token stop) {
    list_.SearchNetworks(stop);
    // Which search ended travels beside the call, not in it: the call only
    // wakes the user-interface thread, and nothing else crosses threads
    // inside Qt's event queue.
    finishedSearch_.store(search);
    QMetaObject::invokeMethod(this, "SearchFinished", Qt::QueuedConnection);
  });
}

void PortListWindow::SearchFinished() {
  // A search stopped by closing shows no late result.
  if (finishedSearch_.load() != searchNumber_ || !Searching()) return;
  search_.join();
  refreshButton_->setEnabled(true);
  list_.RefreshButtonClick();  // the devices again, and what the search found
  ShowLists();
}

void PortListWindow::StopSearch() {
  if (!Searching()) return;
  search_.request_stop();
  search_.join();
  refreshButton_->setEnabled(true);
}

void PortListWindow::done(int result) {
  StopSearch();
  QDialog::done(result);
}

bool ShowPortListWindow(QWidget* parent, PortListModel& list) {
  PortListWindow window(list, parent);
  return window.exec() == QDialog::Accepted;
}
