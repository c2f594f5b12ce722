// The installed user-interface services.
#include "globals/UIServicesIntf.h"

#include <QDialog>
#include <QMessageBox>

namespace {
// Holds the services without taking ownership; InstallUIServices replaces the pointer, and null
// means none are installed.
IUIServices* GInstalled = nullptr;
}

// The default just runs Qt's own modal loop; a scripted fake may override it so that no window
// appears.
bool IUIServices::ExecuteDialog(QDialog& Dialog)
{
    return Dialog.exec() == QDialog::Accepted;
}

IUIServices* InstalledUIServices() { return GInstalled; }

void InstallUIServices(IUIServices* Services) { GInstalled = Services; }

TModalResult ShowMessageDlg(QWidget* Parent, const std::string& Text, TMsgDlgType Type, unsigned Buttons)
{
    // When nothing is installed it falls back to QtMessageBox, so messages shown before the shell
    // installs its services still appear.
    if (GInstalled)
        return GInstalled->MessageDlg(Parent, Text, Type, Buttons);
    return QtMessageBox(Parent, Text, Type, Buttons);
}

bool RunModalDialog(QDialog& Dialog)
{
    if (GInstalled)
        return GInstalled->ExecuteDialog(Dialog);
    return Dialog.exec() == QDialog::Accepted;
}

TModalResult QtMessageBox(QWidget* Parent, const std::string& Text, TMsgDlgType Type, unsigned Buttons)
{
    QMessageBox box(Parent);
    box.setWindowTitle("Canvello");
    box.setText(QString::fromStdString(Text));
    box.setIcon(Type == mtError         ? QMessageBox::Critical
                : Type == mtWarning      ? QMessageBox::Warning
                : Type == mtConfirmation ? QMessageBox::Question
                                         : QMessageBox::Information);
    QMessageBox::StandardButtons buttons;
    if (Buttons & mbYes)
        buttons |= QMessageBox::Yes;
    if (Buttons & mbNo)
        buttons |= QMessageBox::No;
    if (Buttons & mbOK)
        buttons |= QMessageBox::Ok;
    if (Buttons & mbCancel)
        buttons |= QMessageBox::Cancel;
    // With no recognised button bit (Buttons 0, or only mbDefaultNo), the box gets OK alone so
    // that it can still be closed.
    box.setStandardButtons(buttons ? buttons : QMessageBox::StandardButtons(QMessageBox::Ok));
    // mbDefaultNo counts only when No is shown: mbYes | mbNo | mbDefaultNo makes Enter answer No.
    if ((Buttons & mbDefaultNo) && (Buttons & mbNo))
        box.setDefaultButton(QMessageBox::No);
    switch (box.exec()) {
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Ok: return mrOk;
    // Cancel, and a box closed without pressing a button, both give mrCancel.
    default: return mrCancel;
    }
}
