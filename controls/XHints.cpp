// Hints of controls and commands.
#include "controls/XHints.h"

#include <QAction>
#include <QWidget>

// Splits at the first bar: "Open|Open a picture" gives "Open" and "Open a picture", and "|Saved"
// gives an empty short text.
THintTexts SplitHint(const QString& Hint)
{
    const qsizetype bar = Hint.indexOf('|');
    if (bar < 0)
        return {Hint, Hint};
    return {Hint.left(bar), Hint.mid(bar + 1)};
}

// The short text becomes the tool tip and the long text the status tip.
void SetHint(QWidget* Control, const QString& Hint)
{
    const THintTexts texts = SplitHint(Hint);
    Control->setToolTip(texts.Short);
    Control->setStatusTip(texts.Long);
}

// The same split as for a control, applied to a command.
void SetHint(QAction* Action, const QString& Hint)
{
    const THintTexts texts = SplitHint(Hint);
    Action->setToolTip(texts.Short);
    Action->setStatusTip(texts.Long);
}
