#pragma once
// The "Panel" choice beside Cut: "All" or one panel of a job taller than the
// media, for re-cutting one that went wrong. It is shown only while the
// previewed job has panels.

#include <QWidget>
#include <cstddef>

class QComboBox;

class PanelChoiceWidget : public QWidget {
  Q_OBJECT
 public:
  explicit PanelChoiceWidget(QWidget* parent = nullptr);

  // Offers "All", "1" ... "count"; hides the choice when count is 0. The
  // chosen panel stays chosen while it still exists.
  void SetPanelCount(std::size_t count);
  // 0 for all panels, N for panel N.
  int Choice() const;
  QComboBox* List() const { return list_; }

 private:
  QComboBox* list_;
};
