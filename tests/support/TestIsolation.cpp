#include "TestIsolation.h"

#include "Settle.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <QPalette>
#include <QPoint>
#include <QStyle>
#include <QThreadPool>
#include <QToolTip>
#include <QWidget>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::vector<std::function<void()>>& StartSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

// What the application holds for every window at once.
struct TAppState {
    QString StyleName;
    QByteArray StyleClass;
    QPalette Palette;
    QFont Font;
    QString StyleSheet;
    QPalette ToolTipPalette;
    QFont ToolTipFont;
    QLocale Locale;
    Qt::LayoutDirection Direction = Qt::LeftToRight;
    QString Name, DisplayName, Version, Organization, Domain;

    static TAppState Now()
    {
        TAppState s;
        s.StyleName = QApplication::style()->name();
        s.StyleClass = QApplication::style()->metaObject()->className();
        s.Palette = QApplication::palette();
        s.Font = QApplication::font();
        s.StyleSheet = qApp->styleSheet();
        s.ToolTipPalette = QToolTip::palette();
        s.ToolTipFont = QToolTip::font();
        s.Locale = QLocale();
        s.Direction = QGuiApplication::layoutDirection();
        s.Name = QCoreApplication::applicationName();
        s.DisplayName = QGuiApplication::applicationDisplayName();
        s.Version = QCoreApplication::applicationVersion();
        s.Organization = QCoreApplication::organizationName();
        s.Domain = QCoreApplication::organizationDomain();
        return s;
    }

    // Puts back what differs from this state. The style goes first: a new style brings its palette.
    void Restore() const
    {
        if (QApplication::style()->name() != StyleName || QApplication::style()->metaObject()->className() != StyleClass)
            QApplication::setStyle(StyleName);
        if (qApp->styleSheet() != StyleSheet)
            qApp->setStyleSheet(StyleSheet);
        if (QApplication::palette() != Palette)
            QApplication::setPalette(Palette);
        if (QApplication::font() != Font)
            QApplication::setFont(Font);
        if (QToolTip::palette() != ToolTipPalette)
            QToolTip::setPalette(ToolTipPalette);
        if (QToolTip::font() != ToolTipFont)
            QToolTip::setFont(ToolTipFont);
        if (QLocale() != Locale)
            QLocale::setDefault(Locale);
        if (QGuiApplication::layoutDirection() != Direction)
            QGuiApplication::setLayoutDirection(Direction);
        // The names give the per-user folders of QStandardPaths.
        if (QCoreApplication::applicationName() != Name)
            QCoreApplication::setApplicationName(Name);
        if (QGuiApplication::applicationDisplayName() != DisplayName)
            QGuiApplication::setApplicationDisplayName(DisplayName);
        if (QCoreApplication::applicationVersion() != Version)
            QCoreApplication::setApplicationVersion(Version);
        if (QCoreApplication::organizationName() != Organization)
            QCoreApplication::setOrganizationName(Organization);
        if (QCoreApplication::organizationDomain() != Domain)
            QCoreApplication::setOrganizationDomain(Domain);
    }
};

// Removes what is in Folder, not the folder (nothing for no folder).
void Empty(const QString& Folder)
{
    if (Folder.isEmpty())
        return;
    QDir dir(Folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            dir.remove(entry.fileName());
    }
}

class TTestIsolation : public ::testing::EmptyTestEventListener {
public:
    TTestIsolation(QString ConfigFolder, QString DataFolder)
        : FConfig(std::move(ConfigFolder)), FData(std::move(DataFolder)), FStart(TAppState::Now()), FCursor(QCursor::pos())
    {
    }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        // Settings and the recent-files, dock-layout and trash files of earlier tests.
        Empty(FConfig);
        Empty(FData);
        FStart.Restore();
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        // A test that moves the pointer onto the place where an earlier one left it gets no move.
        if (QCursor::pos() != FCursor)
            QCursor::setPos(FCursor);
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(); data && !data->formats().isEmpty())
            QGuiApplication::clipboard()->clear();
        Settle();
        for (const auto& step : StartSteps())
            step();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        Settle();
        QThreadPool::globalInstance()->waitForDone();
        Settle();
        // A hidden tool tip waits for a timer before it goes; the one shown last and the windows a test
        // left open would be under the pointer of the next.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel")) {
                w->close();
                w->deleteLater();
            } else if (w->isVisible()) {
                w->close();
            }
        }
        Settle();
    }

private:
    const QString FConfig, FData;
    const TAppState FStart;
    const QPoint FCursor;
};

} // namespace

void InstallTestIsolation(const QString& ConfigFolder, const QString& DataFolder)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TTestIsolation(ConfigFolder, DataFolder));
}

void AtEveryTestStart(std::function<void()> Step)
{
    StartSteps().push_back(std::move(Step));
}
