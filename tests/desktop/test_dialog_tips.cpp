// Every control of every window and dialog of the app carries a tool tip,
// and a control that a key presses names that key; message boxes open
// centred over the window they belong to.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/port_list.h"
#include "desktop/dialog_test_support.h"
#include "desktop/exception_window.h"
#include "desktop/lan_select_form.h"
#include "desktop/message_box.h"
#include "desktop/message_window.h"
#include "desktop/port_list_window.h"
#include "desktop/progress_window.h"
#include "desktop/properties_dialog.h"
#include "settings/app_settings.h"
#include "support/temp_dir.h"

namespace {

bool IsControl(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QGroupBox*>(w);
}

std::string NameOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty())
    return "button '" + b->text().toStdString() + "'";
  if (auto* l = qobject_cast<const QLabel*>(w)) return "label '" + l->text().toStdString() + "'";
  return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

// The controls of window without a tool tip, hidden ones included (they
// show at times), and the captions of labels that stand for a control
// (their buddy) without one. A control's own parts (a list's edit) count
// with it.
std::vector<std::string> ControlsWithoutTips(QWidget& window) {
  std::vector<std::string> missing;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (w->window() != &window) continue;
    bool inner = false;
    for (QWidget* p = w->parentWidget(); p && p != &window; p = p->parentWidget())
      inner = inner || (IsControl(p) && !qobject_cast<QGroupBox*>(p));
    auto* label = qobject_cast<QLabel*>(w);
    const bool counts = (IsControl(w) && !inner) || (label && label->buddy());
    if (counts && w->toolTip().trimmed().isEmpty()) missing.push_back(NameOf(w));
  }
  return missing;
}

// The app's windows and dialogs, each as it is built, with the buttons a key
// presses (and the key their tip must name).
struct AppWindow {
  const char* name;
  std::function<std::unique_ptr<QWidget>()> make;
  std::vector<std::pair<QString, QString>> keys;
  bool scrolls = false;  // its rows scroll on a small screen (its own test looks at them)
};

class AppWindows : public ::testing::Test {
 protected:
  AppWindows() { ports_.searchOnUpdate = false; }

  std::vector<AppWindow> Windows() {
    const auto box = [](QMessageBox::StandardButtons buttons) {
      return [buttons] {
        return std::unique_ptr<QWidget>(MakeMessageBox(nullptr, QMessageBox::Information, "OrvexPrintMac",
                                                       "the file holds no drawing: \"sign.svg\" is empty",
                                                       buttons));
      };
    };
    return {
        {"properties",
         [&] { return std::make_unique<PropertiesDialog>(settings_, nullptr, false); },
         {{"OK", "Return"}, {"Cancel", "Esc"}},
         true},
        {"default properties",
         [&] { return std::make_unique<PropertiesDialog>(settings_, nullptr, true); },
         {},
         true},
        {"port list",
         [&] { return std::make_unique<PortListWindow>(ports_, nullptr); },
         {{"OK", "Return"}, {"Cancel", "Esc"}}},
        {"lan select", [] { return std::make_unique<LanSelectForm>(nullptr); }, {}},
        {"progress",
         [] {
           auto progress = std::make_unique<ProgressWindow>(nullptr);
           progress->Begin();
           progress->StartTransfer(294644);
           progress->SetPercent(0.16);
           return std::unique_ptr<QWidget>(std::move(progress));
         },
         {}},
        {"exception",
         [] {
           auto form = std::make_unique<ExceptionReportWindow>("");
           form->MoreButtonClick();  // the details too
           return std::unique_ptr<QWidget>(std::move(form));
         },
         {}},
        {"message window", [] { return std::make_unique<NoWaitWindow>(nullptr); }, {}},
        {"message", box(QMessageBox::Ok), {{"OK", "Return"}}},
        {"question", box(QMessageBox::Yes | QMessageBox::No), {{"Yes", "Return"}, {"No", "Esc"}}},
        {"question with cancel",
         box(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel),
         {{"Yes", "Return"}, {"Cancel", "Esc"}}},
    };
  }

  TempDir dir_;
  AppSettings settings_{dir_.File("settings.ini"), ScreenSize{1920, 1080}};
  UsbList usb_{dir_.Path().string()};
  PortListModel ports_{usb_, nullptr, settings_.manualports};
};

TEST_F(AppWindows, EveryControlHasATipNamingItsKeys) {
  for (const AppWindow& w : Windows()) {
    SCOPED_TRACE(w.name);
    const std::unique_ptr<QWidget> window = w.make();
    for (const std::string& control : ControlsWithoutTips(*window))
      ADD_FAILURE() << control << " has no tool tip";
    for (const auto& [caption, key] : w.keys) {
      QAbstractButton* button = nullptr;
      for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text().remove('&') == caption) button = b;
      ASSERT_NE(button, nullptr) << caption.toStdString();
      EXPECT_TRUE(button->toolTip().contains("(" + key + ")"))
          << caption.toStdString() << ": " << button->toolTip().toStdString();
    }
  }
}

// Run also at 1.25 scaling (QT_SCALE_FACTOR, from CTest): no caption is cut
// off, no control overlaps another or leaves its window.
TEST_F(AppWindows, EveryCaptionShowsWhole) {
  for (const AppWindow& w : Windows()) {
    if (w.scrolls) continue;
    SCOPED_TRACE(w.name);
    const std::unique_ptr<QWidget> window = w.make();
    for (const std::string& problem : LayoutProblems(*window)) ADD_FAILURE() << problem;
  }
}

// A message box opens over the middle of the window it belongs to, and on
// the screen when that window reaches past the screen's edge.
TEST(MessageBoxes, OpenCentredOverTheirWindowAndOnTheScreen) {
  QWidget owner;
  const QRect screen = owner.screen()->availableGeometry();
  const QRect cases[] = {
      QRect(screen.left() + 100, screen.top() + 40, 500, 300),
      QRect(screen.left() + 20, screen.bottom() - 100, 500, 300),
  };
  for (const QRect& place : cases) {
    owner.setGeometry(place);
    owner.show();
    QRect at;
    QTimer::singleShot(200, [&] {
      if (QWidget* box = QApplication::activeModalWidget()) {
        at = box->frameGeometry();
        box->close();
      }
    });
    ShowMessageBox(&owner, QMessageBox::Information, "OrvexPrintMac", "the file holds no drawing");
    ASSERT_FALSE(at.isEmpty());
    EXPECT_TRUE(screen.contains(at));
    if (screen.contains(owner.frameGeometry())) {
      EXPECT_LE((at.center() - owner.frameGeometry().center()).manhattanLength(), 2);
    } else {
      EXPECT_LE(std::abs(at.center().x() - owner.frameGeometry().center().x()), 1);
    }
  }
}

}  // namespace
