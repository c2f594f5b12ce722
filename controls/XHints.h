#pragma once
// Hints of controls and commands. A hint is a short and a long text separated by a bar ("Open|Open a
// picture"): the short text shows as the tool tip, the long one in the main window's status bar (a
// control's or command's status tip, which the main window passes to its status bar). A hint without a
// bar shows its one text in both places; a hint that starts with a bar shows only in the status bar.
#include <QString>

class QAction;
class QWidget;

struct THintTexts {
    QString Short; // the tool tip
    QString Long;  // the status-bar text
};

THintTexts SplitHint(const QString& Hint);

void SetHint(QWidget* Control, const QString& Hint);
void SetHint(QAction* Action, const QString& Hint);
