/*
 * Implements the clipboard interface twice, over QGuiApplication's clipboard and over memory, and
 * both raise Changed after each change. A watcher forwards Changed to OnChange while Active. On
 * the xcb platform the desktop clipboard also hands out a fetch that reads the CLIPBOARD selection
 * through ReadXSelection on any thread.
 */
#include "shell/CBWatcher.h"
#include "globals/CVGlobal.h"
#include "platform/XSelection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <climits>
#include <cstdint>

// ---- Desktop clipboard ------------------------------------------------------------------------------
TQtSystemClipboard::TQtSystemClipboard() : FClipboard(QGuiApplication::clipboard())
{
    // Qt's dataChanged also fires for changes made by other programs, and here it is passed on as
    // Changed.
    connect(FClipboard, &QClipboard::dataChanged, this, &TSystemClipboard::Changed);
}

const QMimeData* TQtSystemClipboard::MimeData() const
{
    return FClipboard->mimeData(QClipboard::Clipboard);
}

void TQtSystemClipboard::SetMimeData(std::unique_ptr<QMimeData> Data)
{
    // QClipboard takes ownership of the released object.
    FClipboard->setMimeData(Data.release(), QClipboard::Clipboard);
}

void TQtSystemClipboard::Clear()
{
    FClipboard->clear(QClipboard::Clipboard);
}

TSystemClipboard::TFetch TQtSystemClipboard::OffThreadFetch() const
{
    // On any other platform this returns null, so callers read through MimeData on the GUI thread
    // instead.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    // The lambda captures nothing and touches no shared Qt object, so any thread can run it.
    return [](const QString& Type, const std::function<bool()>& Stop) {
        // As much as a QByteArray read through xcb holds: a picture within the program's limits
        // stored at 64 bits a pixel may take it all.
        constexpr int64_t kMostBytes = INT32_MAX;
        return ReadXSelection("CLIPBOARD", Type.toLatin1().constData(), kMostBytes, Stop);
    };
}

// ---- Clipboard in memory ----------------------------------------------------------------------------
TMemorySystemClipboard::TMemorySystemClipboard() = default;
TMemorySystemClipboard::~TMemorySystemClipboard() = default;

void TMemorySystemClipboard::SetMimeData(std::unique_ptr<QMimeData> Data)
{
    FData = std::move(Data);
    // The signal is emitted synchronously, so listeners see the new data before SetMimeData
    // returns.
    emit Changed();
}

void TMemorySystemClipboard::Clear()
{
    FData.reset();
    emit Changed();
}

// ---- Watcher ------------------------------------------------------------------------------------------
TCustomClipboardWatcher::TCustomClipboardWatcher(TSystemClipboard& Clipboard, QObject* AOwner)
    : QObject(AOwner)
{
    connect(&Clipboard, &TSystemClipboard::Changed, this, &TCustomClipboardWatcher::ClipboardChanged);
}

void TCustomClipboardWatcher::ClipboardChanged()
{
    // Reached from Qt's signal dispatch: nothing may escape.
    try {
        // OnChange may be left empty; then a change is simply ignored.
        if (Active && OnChange)
            OnChange(this);
    } catch (...) {
        ReportEventException(nullptr);
    }
}
