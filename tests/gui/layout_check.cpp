/*
 * Walks the visible widget tree below a window and turns each geometry fault into one readable
 * line. For each level, Walk first checks every child on its own (squeezed layout, bounds, text
 * fit, slider length, cut table rows, painted texts), then every sibling pair for overlap, then
 * descends into children that are not composite controls. Describe builds the locator that every
 * message carries. LayoutFaultsAtMinimum shrinks a window to its minimum before checking.
 * Geometries and GeometryChanges snapshot positions in root coordinates and diff two snapshots,
 * and Unexpected drops faults that match an allow-list.
 */
#include "layout_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include "app/console_app.h"
#include "widgets/painted_text.h"

namespace dsp::gui::test {

namespace {

// Only labels, buttons and group boxes yield text; anything else gives an empty string, so
// CheckText skips it and Describe adds no quoted part.
QString TextOf(const QWidget* w) {
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

// "CSetDlg > QGroupBox > QCheckBox#1012 "Lock panel" (10,20 80x16)": enough to find the control.
QString Describe(const QWidget* w) {
  // Only ancestors that are windows or carry an object name enter the path, and the walk stops at
  // the first window, so unnamed frames and layouts between the control and its dialog are left
  // out.
  QStringList path;
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (p->isWindow() || !p->objectName().isEmpty()) {
      path.prepend(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                             : p->objectName());
    }
    if (p->isWindow()) break;
  }
  QString self = QString::fromLatin1(w->metaObject()->className());
  // A control id set through kControlIdProperty is shown in place of the object name, because the
  // id is what the language tables and templates use.
  const QVariant id = w->property(kControlIdProperty);
  if (id.isValid()) {
    self += QLatin1Char('#') + QString::number(id.toInt());
  } else if (!w->objectName().isEmpty()) {
    self += QLatin1Char('#') + w->objectName();
  }
  const QString text = TextOf(w);
  // Text is cut to 40 characters so a long paragraph label still gives a one-line message.
  if (!text.isEmpty()) self += QStringLiteral(" \"%1\"").arg(text.left(40));
  const QRect g = w->geometry();
  self += QStringLiteral(" (%1,%2 %3x%4)").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
  path << self;
  return path.join(QStringLiteral(" > "));
}

// Controls made of parts (a spin box's editor, a combo's button, a scroll area's bars) are
// checked as one piece; their insides are the toolkit's business.
bool IsCompositeControl(const QWidget* w) {
  // Buttons and labels count as composite too, so Walk never descends into them and the squeeze
  // check skips them even if they have a layout.
  return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QMenuBar*>(w) || qobject_cast<const QProgressBar*>(w);
}

// A control that shows something of its own where a sibling could cover it.
bool IsControl(const QWidget* w) {
  // A label with no text shows nothing of its own, so it may lie under siblings without being
  // reported.
  if (const auto* l = qobject_cast<const QLabel*>(w)) return !l->text().isEmpty();
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QProgressBar*>(w) ||
         qobject_cast<const QAbstractScrollArea*>(w);
}

// Example: "&&Save &As" becomes "\x01Save &As", then "\x01Save As", then "&Save As": an escaped
// ampersand stays and a mnemonic marker goes.
QString Plain(QString text) {
  // Width of what is painted: mnemonics are drawn without their '&'.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

void CheckText(const QWidget* w, QStringList& faults) {
  const QString text = TextOf(w);
  // Blank or whitespace-only text cannot be cut, so such widgets are never reported.
  if (text.trimmed().isEmpty()) return;
  const QFontMetrics fm = w->fontMetrics();
  if (const auto* l = qobject_cast<const QLabel*>(w)) {
    // A label showing a pixmap is measured by its image, not its text, so it is skipped.
    if (!l->pixmap().isNull()) return;
    if (l->wordWrap()) {
      // Wrapped text can always fit the width, so only the height needed at the current width is
      // compared.
      const int needed = l->heightForWidth(l->width());
      if (needed > l->height()) {
        faults << QStringLiteral("text cut: %1 needs %2 px of height").arg(Describe(w)).arg(needed);
      }
      return;
    }
    const QSize needed = l->minimumSizeHint();
    if (needed.width() > l->width()) {
      faults << QStringLiteral("text cut: %1 needs %2 px").arg(Describe(w)).arg(needed.width());
    }
    if (needed.height() > l->height()) {
      faults << QStringLiteral("text cut: %1 needs %2 px of height")
                    .arg(Describe(w))
                    .arg(needed.height());
    }
    return;
  }
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    // The style's contents rect is the room left after the indicator or frame; picking the wrong
    // element would count the check box square as text room.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b)) {
      element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(b)) {
      element = QStyle::SE_RadioButtonContents;
    } else if (!qobject_cast<const QPushButton*>(b)) {
      element = QStyle::SE_PushButtonContents;  // tool buttons: the same frame rules
    }
    const QRect room = b->style()->subElementRect(element, &opt, b);
    QSize needed = fm.size(Qt::TextShowMnemonic, Plain(b->text()));
    // Only push-button contents share their room with the icon; the 4 px is the gap allowed
    // between icon and text.
    if (!b->icon().isNull() && element == QStyle::SE_PushButtonContents) {
      needed.rwidth() += b->iconSize().width() + 4;
    }
    if (needed.width() > room.width()) {
      faults << QStringLiteral("text cut: %1 needs %2 px, has %3")
                    .arg(Describe(w))
                    .arg(needed.width())
                    .arg(room.width());
    }
    // Height is compared against the whole button, not the contents rect, since styles may draw
    // text over the frame's vertical padding.
    if (fm.height() > b->height()) {
      faults
          << QStringLiteral("text cut: %1 needs %2 px of height").arg(Describe(w)).arg(fm.height());
    }
    return;
  }
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
    const int needed = fm.size(Qt::TextShowMnemonic, Plain(g->title())).width();
    // A group box title is compared against the full box width.
    if (needed > g->width()) {
      faults << QStringLiteral("title cut: %1 needs %2 px").arg(Describe(w)).arg(needed);
    }
  }
}

// A slider shorter than this gives a hand too little travel to set a value with: a 0..100 range
// on 36 px moves three steps a pixel.
constexpr int kShortestSlider = 60;

void CheckSlider(const QWidget* w, QStringList& faults) {
  const auto* s = qobject_cast<const QAbstractSlider*>(w);
  // Scroll bars are excluded: their length follows the area they scroll, not a hand setting a
  // value.
  if (!s || qobject_cast<const QScrollBar*>(w)) return;
  // Only the length along the slider's orientation counts; a 200x20 horizontal slider passes.
  const int length = s->orientation() == Qt::Horizontal ? w->width() : w->height();
  if (length < kShortestSlider)
    faults
        << QStringLiteral("slider too short: %1 needs %2 px").arg(Describe(w)).arg(kShortestSlider);
}

// A list that scrolls shows whole rows: a row cut at the bottom edge reads as a damaged row.
void CheckRows(const QWidget* w, QStringList& faults) {
  const auto* table = qobject_cast<const QTableView*>(w);
  if (!table || !table->model() || table->model()->rowCount() == 0) return;
  const int shown = table->viewport()->height();
  // A table whose rows all fit never scrolls, so a short last row there is not a fault.
  if (table->verticalHeader()->length() <= shown) return;
  // The row under the viewport's last pixel is the one that may be cut. Example: a 100 px viewport
  // with that row at top 90 and height 20 reports 10 of 20 px; the row number is reported counting
  // from 1.
  const int row = table->rowAt(shown - 1);
  if (row < 0) return;
  const int top = table->rowViewportPosition(row), height = table->rowHeight(row);
  if (top + height > shown) {
    faults << QStringLiteral("row cut: %1 shows %2 of %3 px of row %4")
                  .arg(Describe(w))
                  .arg(shown - top)
                  .arg(height)
                  .arg(row + 1);
  }
}

// A panel that paints its own texts (axis labels, speaker names): each text lies wholly inside
// the panel and clear of every other.
void CheckPaintedTexts(const QWidget* w, QStringList& faults) {
  // dynamic_cast rather than qobject_cast, so any widget that also derives from PaintedTexts is
  // checked.
  const auto* painter = dynamic_cast<const PaintedTexts*>(w);
  if (!painter) return;
  const std::vector<PaintedText> texts = painter->Texts();
  for (size_t i = 0; i < texts.size(); ++i) {
    const PaintedText& t = texts[i];
    if (!w->rect().contains(t.rect)) {
      faults << QStringLiteral("painted text clipped: \"%1\" at %2,%3 %4x%5 in %6")
                    .arg(t.text)
                    .arg(t.rect.x())
                    .arg(t.rect.y())
                    .arg(t.rect.width())
                    .arg(t.rect.height())
                    .arg(Describe(w));
    }
    // Each pair is compared once, starting after i, so an overlap is reported a single time.
    for (size_t j = i + 1; j < texts.size(); ++j) {
      if (t.rect.intersects(texts[j].rect))
        faults << QStringLiteral("painted texts overlap: \"%1\" and \"%2\" in %3")
                      .arg(t.text, texts[j].text, Describe(w));
    }
  }
}

// Decides whether a widget that wholly contains a sibling is a backdrop, which is not an overlap.
// Group boxes and empty labels qualify, and so does anything IsControl rejects.
bool MayHold(const QWidget* container, const QWidget* inner) {
  // Group boxes, frames and pictures drawn behind controls, as dialog templates place them.
  if (qobject_cast<const QGroupBox*>(container)) return true;
  if (const auto* l = qobject_cast<const QLabel*>(container)) return l->text().isEmpty();
  (void)inner;
  return !IsControl(container);
}

void Walk(const QWidget* parent, bool boundToParent, QStringList& faults) {
  std::vector<const QWidget*> kids;
  for (const QObject* o : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    // Separate windows, hidden widgets and zero-sized widgets are dropped before any check, so
    // they neither fault nor count as overlapping.
    if (!w || w->isWindow() || !w->isVisible()) continue;
    if (w->width() <= 0 || w->height() <= 0) continue;
    kids.push_back(w);
  }
  for (const QWidget* w : kids) {
    // A layout squeezed below its minimum is the usual cause of the faults below; say so.
    if (w->layout() && !IsCompositeControl(w)) {
      // The squeeze fault is listed first for a widget, because later text and overlap faults
      // usually follow from it.
      const QSize needs = w->minimumSizeHint();
      if (needs.width() > w->width() || needs.height() > w->height()) {
        faults << QStringLiteral("squeezed: %1 needs %2x%3")
                      .arg(Describe(w))
                      .arg(needs.width())
                      .arg(needs.height());
      }
    }
    if (boundToParent && !parent->rect().contains(w->geometry())) {
      faults << QStringLiteral("outside its parent (%1x%2): %3")
                    .arg(parent->width())
                    .arg(parent->height())
                    .arg(Describe(w));
    }
    CheckText(w, faults);
    CheckSlider(w, faults);
    CheckRows(w, faults);
    CheckPaintedTexts(w, faults);
  }
  for (size_t i = 0; i < kids.size(); ++i) {
    for (size_t j = i + 1; j < kids.size(); ++j) {
      const QRect a = kids[i]->geometry(), b = kids[j]->geometry();
      if (!a.intersects(b)) continue;
      // Containment is tried both ways, because either sibling may be the backdrop; partial
      // overlaps are always faults.
      if (a.contains(b) && MayHold(kids[i], kids[j])) continue;
      if (b.contains(a) && MayHold(kids[j], kids[i])) continue;
      faults << QStringLiteral("overlap: %1 and %2").arg(Describe(kids[i]), Describe(kids[j]));
    }
  }
  for (const QWidget* w : kids) {
    if (const auto* s = qobject_cast<const QScrollArea*>(w)) {
      // What scrolls may be larger than the view.
      if (s->widget() && s->widget()->isVisible()) Walk(s->widget(), true, faults);
      continue;
    }
    if (!IsCompositeControl(w)) Walk(w, true, faults);
  }
}

}  // namespace

QStringList LayoutFaults(QWidget* root) {
  QStringList faults;
  // The root's own text is checked here, because Walk checks only children.
  CheckText(root, faults);
  Walk(root, true, faults);
  return faults;
}

namespace {
// Uses the same pruning as Walk, but keeps zero-sized widgets, so a widget collapsing to zero size
// shows up as moved.
void Collect(const QWidget* root, const QWidget* parent, GeometryMap& out) {
  for (const QObject* o : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    // mapTo gives the position relative to root, so a parent's move shows as a change in every
    // widget under it.
    out[w] = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
    if (!IsCompositeControl(w)) Collect(root, w, out);
  }
}
}  // namespace

GeometryMap Geometries(QWidget* root) {
  GeometryMap out;
  Collect(root, root, out);
  return out;
}

QStringList GeometryChanges(const GeometryMap& before, const GeometryMap& after) {
  QStringList changes;
  const auto rect = [](const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  };
  // Widgets only in before are reported as hidden, those with a different rect as moved (with the
  // old rect), and those only in after as shown; matching is by widget pointer.
  for (const auto& [w, r] : before) {
    const auto it = after.find(w);
    if (it == after.end()) {
      changes << QStringLiteral("hidden: %1").arg(Describe(w));
    } else if (it->second != r) {
      changes << QStringLiteral("moved from %1: %2").arg(rect(r), Describe(w));
    }
  }
  for (const auto& [w, r] : after)
    if (!before.count(w)) changes << QStringLiteral("shown: %1").arg(Describe(w));
  return changes;
}

QStringList LayoutFaultsAtMinimum(QWidget* window, QSize atLeast) {
  // The window is shown before measuring, because size hints of hidden widgets can be stale, and
  // layouts are activated so minimumSizeHint reflects the children.
  window->show();
  if (QLayout* l = window->layout()) l->activate();
  // The target is the largest of the set minimum, the hinted minimum and atLeast; each is expanded
  // per dimension.
  QSize size = window->minimumSize().expandedTo(window->minimumSizeHint()).expandedTo(atLeast);
  // A window with no layout and no minimum has no meaningful hint, so it is never shrunk below its
  // current size.
  if (window->minimumSize().isEmpty() && !window->layout()) size = size.expandedTo(window->size());
  window->resize(size);
  // Events are processed on both sides of the second activation, so the resize and the relayout it
  // triggers both land before checking.
  QApplication::processEvents();
  if (QLayout* l = window->layout()) l->activate();
  QApplication::processEvents();
  QStringList faults = LayoutFaults(window);
  // A window that refuses the size, for example because of a fixed size, is itself reported.
  if (window->size() != size) {
    faults << QStringLiteral("window would not take its minimum size %1x%2 (has %3x%4)")
                  .arg(size.width())
                  .arg(size.height())
                  .arg(window->width())
                  .arg(window->height());
  }
  return faults;
}

QStringList Unexpected(const QStringList& faults, const std::vector<KnownLayoutFault>& known) {
  QStringList out;
  for (const QString& f : faults) {
    bool listed = false;
    for (const KnownLayoutFault& k : known) {
      // A fault is covered when one entry's where and what both occur in the same line; reason
      // plays no part in matching.
      listed = listed ||
               (f.contains(QString::fromUtf8(k.where)) && f.contains(QString::fromUtf8(k.what)));
    }
    if (!listed) out << f;
  }
  return out;
}

}  // namespace dsp::gui::test
