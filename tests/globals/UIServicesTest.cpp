// The message box the program shows: Enter answers its default button, which is No for a question
// whose Yes loses data.
#include "globals/UIServicesIntf.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(QtMessageBox, EnterAnswersTheDefaultButton)
{
    const struct {
        unsigned Buttons;
        TModalResult Enter;
    } Cases[] = {
        {mbYes | mbNo, mrYes},
        {mbYes | mbNo | mbDefaultNo, mrNo},
        {mbYes | mbNo | mbCancel | mbDefaultNo, mrNo},
        {mbOK | mbDefaultNo, mrOk}, // no No button: the flag changes nothing
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Buttons);
        bool shown = false;
        // Presses Enter in the box once it is up.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(QtMessageBox(nullptr, "Save anyway?", mtWarning, C.Buttons), C.Enter);
        EXPECT_TRUE(shown);
    }
}
