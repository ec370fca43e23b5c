// A pair of small arrow buttons with a position and a range, shown beside an edit box whose text
// the page formats itself. A click steps the position by one within the range and reports it.
#pragma once

#include <QWidget>

class QToolButton;

namespace dsp::gui {

class UpDownControl final : public QWidget {
  Q_OBJECT
 public:
  explicit UpDownControl(QWidget* parent = nullptr);

  void SetRange(int minimum, int maximum);
  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  // Limited to the range.
  void SetPosition(int position);
  int Position() const { return position_; }
  // What a click on the upper (+1) or lower (-1) arrow does.
  void Step(int delta);

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 signals:
  // The user moved the position; it is already limited and stored.
  void Stepped(int position);

 private:
  QToolButton* up_;
  QToolButton* down_;
  int min_ = 0, max_ = 100, position_ = 0;
};

}  // namespace dsp::gui
