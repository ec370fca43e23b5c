// Geometry check of a window as the user sees it: no visible control overlaps a sibling or runs
// outside its parent, the text of every label, button, check box and radio button fits the
// room the control has, and the texts a panel paints itself (axis labels, speaker names) are
// neither cut at the panel's edge nor drawn over each other. Reports each fault as one readable
// line.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QWidget;

namespace dsp::gui::test {

// Faults found in the visible widgets below root (root itself is not checked against a parent).
QStringList LayoutFaults(QWidget* root);

// Shows the window at the smallest size it accepts (never below atLeast), lets the layouts run
// and returns LayoutFaults of it.
QStringList LayoutFaultsAtMinimum(QWidget* window, QSize atLeast = {});

// Where every visible widget below root sits, in root's coordinates (the insides of composite
// controls such as lists and spin boxes left out).
using GeometryMap = std::map<const QWidget*, QRect>;
GeometryMap Geometries(QWidget* root);
// One line per widget that moved, changed size, appeared or disappeared between two maps.
QStringList GeometryChanges(const GeometryMap& before, const GeometryMap& after);

// A fault that is known and reviewed: `where` and `what` are substrings of the fault's line.
struct KnownLayoutFault {
  const char* where;
  const char* what;
  const char* reason;
};
// The faults not covered by the allow-list.
QStringList Unexpected(const QStringList& faults, const std::vector<KnownLayoutFault>& known);

}  // namespace dsp::gui::test
