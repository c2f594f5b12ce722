// Shared globals: rounding, rubber-band pens, resources, metrics, event-exception reporting, dialog
// places, and the tool state's derived transparent colour.
#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"

#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

void FillNoise(TBitmap& B)
{
    uint32_t s = 12345;
    for (int y = 0; y < B.Height(); ++y) {
        uint8_t* row = B.ScanLine(y);
        for (int i = 0; i < B.Width() * 3; ++i) {
            s = s * 1103515245u + 12345u;
            row[i] = uint8_t(s >> 24);
        }
    }
}

bool SamePixels(const TBitmap& A, const TBitmap& B)
{
    for (int y = 0; y < A.Height(); ++y)
        if (memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.Width()) * 3) != 0)
            return false;
    return true;
}

} // namespace

TEST(RoundHalfUp, AddsOneHalfAndTruncatesTowardZero)
{
    const struct {
        double X;
        int Expected;
    } cases[] = {{2.5, 3}, {-2.5, -2}, {0.49, 0}, {0.5, 1}, {1.4999, 1}, {-0.5, 0}, {-0.51, 0}, {-1.6, -1}, {3.5, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfUp(c.X), c.Expected) << c.X;
    EXPECT_THROW(RoundHalfUp(std::nan("")), EInvalidOperation);
}

TEST(XorPen, DrawingARubberBandTwiceRestoresTheCanvas)
{
    const struct {
        TPenStyle Style;
        int Width;
    } pens[] = {{psSolid, 1}, {psDot, 1}, {psSolid, 3}};
    for (const auto& p : pens) {
        TBitmap canvasBmp(40, 30), original(40, 30);
        FillNoise(canvasBmp);
        original.Assign(&canvasBmp);
        TCanvas& c = canvasBmp.Canvas();
        SetXorPen(c, p.Style, p.Width);
        for (int pass = 0; pass < 2; ++pass) {
            c.Rectangle(3, 4, 30, 25);
            c.MoveTo(0, 0);
            c.LineTo(39, 29);
            if (pass == 0) {
                EXPECT_FALSE(SamePixels(canvasBmp, original)) << "the first pass must show a band";
            }
        }
        EXPECT_TRUE(SamePixels(canvasBmp, original)) << "style " << p.Style << " width " << p.Width;
        ResetPen(c);
        EXPECT_EQ(c.Pen.Mode, pmCopy);
        EXPECT_EQ(c.Pen.Style, psSolid);
        EXPECT_EQ(c.Brush.Style, bsSolid);
    }
}

TEST(XorPen, QPainterBandInvertsAndRestores)
{
    QImage image(50, 40, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 6, (x ^ y) & 0xFF));
    const QImage original = image.copy();
    for (int pass = 0; pass < 2; ++pass) {
        QPainter p(&image);
        SetXorPen(p, psDot, 1);
        p.drawRect(5, 5, 30, 20);
        p.drawLine(0, 39, 49, 0);
        if (pass == 0) {
            p.end();
            EXPECT_EQ(image.pixel(5, 5), ~original.pixel(5, 5) | 0xFF000000u) << "an inverted corner";
        }
    }
    EXPECT_EQ(image, original);
}

TEST(CVGlobalResources, BitmapsLoadFromTheProgramResources)
{
    InitCVGlobal();
    ASSERT_NE(ExtraBtnImage, nullptr);
    ASSERT_NE(NonCanvasImage, nullptr);
    EXPECT_EQ(ExtraBtnImage->Width(), 20);
    EXPECT_EQ(ExtraBtnImage->Height(), 18);
    EXPECT_EQ(NonCanvasImage->Width(), 8);
    EXPECT_EQ(LoadBitmapResource("NOSUCHBITMAP"), nullptr);
    auto pattern = LoadBitmapResource("NONCanvas");
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(pattern->GetPixel(0, 0), NonCanvasImage->GetPixel(0, 0));

    // The face's key colour (its corners and the gap column) is not drawn.
    const QImage face = BitmapToQImage(*ExtraBtnImage, true);
    EXPECT_EQ(qAlpha(face.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(face.pixel(19, 9)), 0);
    EXPECT_EQ(qAlpha(face.pixel(9, 9)), 255);
    EXPECT_EQ(qAlpha(BitmapToQImage(*ExtraBtnImage, false).pixel(0, 0)), 255);
}

namespace {

// The conversion as it was first written, one GetPixel per pixel: what the row-wise one must match.
QImage PixelByPixelQImage(const TBitmap& Bitmap, bool KeyTransparent)
{
    QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
    const TColor key = KeyTransparent ? ColorToRGB(Bitmap.TransparentColor()) : -1;
    for (int y = 0; y < Bitmap.Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Bitmap.Width(); ++x) {
            const TColor c = Bitmap.GetPixel(x, y);
            out[x] = c == key ? qRgba(0, 0, 0, 0) : qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
        }
    }
    return image;
}

// Noise in every byte of the rows, padding and 32-bit pixels' fourth byte included, with a few
// pixels of the bottom-left pixel's colour (the key) among them.
void FillRowsWithNoise(TBitmap& B)
{
    uint32_t s = uint32_t(B.Width() * 7919 + int(B.PixelFormat()));
    for (int y = 0; y < B.Height(); ++y)
        for (int i = 0; i < B.RowBytes(); ++i) {
            s = s * 1103515245u + 12345u;
            B.ScanLine(y)[i] = uint8_t(s >> 24);
        }
    const TColor key = B.GetPixel(0, B.Height() - 1);
    for (int x = 0; x < B.Width(); x += 3)
        B.SetPixelColor(x, x % B.Height(), key);
}

} // namespace

TEST(BitmapToQImage, MatchesThePixelByPixelConversionInEveryFormatAndWidth)
{
    const TPixelFormat formats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
    for (const TPixelFormat pf : formats)
        for (const int width : {1, 2, 3, 4, 5, 6, 7, 13, 33})
            for (const bool keyed : {false, true}) {
                SCOPED_TRACE("format " + std::to_string(int(pf)) + ", width " + std::to_string(width) +
                             (keyed ? ", keyed" : ", plain"));
                TBitmap b(width, 5, pf);
                FillRowsWithNoise(b);
                const QImage expected = PixelByPixelQImage(b, keyed);
                const QImage got = BitmapToQImage(b, keyed);
                ASSERT_EQ(got.format(), QImage::Format_ARGB32);
                EXPECT_EQ(got, expected);
                // Any part of it: the same pixels as that part of the whole.
                for (const QRect part : {QRect(width / 2, 1, (width + 1) / 2, 3), QRect(width - 1, 4, 9, 9),
                                         QRect(-2, -1, width, 3)}) {
                    const QRect inside = part.intersected(QRect(0, 0, width, 5));
                    EXPECT_EQ(BitmapToQImage(b, keyed, part), inside.isEmpty() ? QImage() : expected.copy(inside))
                        << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
                }
            }
}

TEST(BitmapToQImage, KeysOutTheFixedTransparentColourAndNothingForAnEmptyPart)
{
    TBitmap b(3, 2, pf24bit);
    b.Canvas().Brush.Color = clRed;
    b.Canvas().FillRect(Rect(0, 0, 3, 2));
    b.SetPixelColor(1, 0, clLime);
    b.SetTransparentColor(clLime);
    const QImage keyed = BitmapToQImage(b, true);
    EXPECT_EQ(keyed, PixelByPixelQImage(b, true));
    EXPECT_EQ(keyed.pixel(1, 0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(keyed.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_TRUE(BitmapToQImage(b, true, QRect(3, 0, 2, 2)).isNull());
    EXPECT_TRUE(BitmapToQImage(TBitmap(), false).isNull());
}

TEST(CVGlobalMetrics, ExtraButtonFitsTheCaption)
{
    InitCVGlobal();
    ReadCaptionMetrics();
    ASSERT_NE(ExtraBtnImage, nullptr);
    EXPECT_GT(SM_CXVSCROLL, 0);
    EXPECT_GT(CaptionButtonWidth, 0);
    EXPECT_GE(ExtraBtnRightOffset, ExtraBtnImage->Width() + 3 * CaptionButtonWidth);
    EXPECT_GE(ExtraBtnTop, 0);
    EXPECT_LE(ExtraBtnTop + ExtraBtnImage->Height(), SM_CYFRAME + SM_CYCAPTION);
}

TEST(EventExceptions, GuardReportsTheMessageAndSwallows)
{
    std::vector<std::string> seen;
    EventExceptionHandler = [&](QWidget*, const std::string& m) { seen.push_back(m); };
    GuardEvent(nullptr, [] { throw EInvalidGraphic("Bitmap image is not valid"); });
    GuardEvent(nullptr, [] { throw std::runtime_error("plain"); });
    GuardEvent(nullptr, [] { throw 42; });
    GuardEvent(nullptr, [] {});
    ReportEventException(nullptr); // no exception being handled: nothing
    EventExceptionHandler = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"Bitmap image is not valid", "plain", "Unknown error"}));
}

TEST(ToolVars, TransparentColourOfNewSelections)
{
    const struct {
        bool Transparent, IsForeground;
        TColor Expected;
    } cases[] = {{false, false, -1}, {false, true, -1}, {true, true, 0x123456}, {true, false, 0x654321}};
    ForegroundColour = 0x123456;
    BackgroundColour = 0x654321;
    for (const auto& c : cases) {
        TransparentSelection = c.Transparent;
        TransparentIsForeground = c.IsForeground;
        EXPECT_EQ(SelectionTransparentColour(), c.Expected);
    }
    TransparentSelection = TransparentIsForeground = false;
    ForegroundColour = clBlack;
    BackgroundColour = clWhite;
}

// A window of client 200 x 100 brought onto a work area at 10, 0 of 1000 x 700: moved the least on each
// axis, the title bar kept on when too big. Framed 5 wide with a 24-high title bar (242 x 134 framed), and
// with sides of unequal widths (left 2, right 10; top 24, bottom 5), where each edge answers for its own
// side only.
TEST(DialogPlaces, PlaceInAreaMovesTheFramedWindowTheLeastOntoTheArea)
{
    const QMargins even(5, 24, 5, 5);
    const QMargins uneven(2, 24, 10, 5);
    const QRect area(10, 0, 1000, 700);
    const struct {
        QMargins Frame;
        QPoint Place;
        QSize Size;
        QPoint Expected;
    } Cases[] = {
        {even, {300, 200}, {200, 100}, {300, 200}},   // wholly on: left alone
        {even, {15, 24}, {200, 100}, {15, 24}},       // frame touching the top left corner
        {even, {14, 23}, {200, 100}, {15, 24}},       // one over: moved by one
        {even, {0, 0}, {200, 100}, {15, 24}},         // the title bar above the area
        {even, {-300, -300}, {200, 100}, {15, 24}},   //
        {even, {805, 595}, {200, 100}, {805, 595}},   // frame touching the bottom right corner
        {even, {806, 596}, {200, 100}, {805, 595}},   // one over
        {even, {5000, 5000}, {200, 100}, {805, 595}}, //
        {even, {400, 650}, {200, 100}, {400, 595}},   // partly below: only pulled up
        {even, {400, 200}, {200, 700}, {400, 24}},    // taller than the area: the title bar stays on
        {even, {5000, 200}, {1200, 100}, {15, 200}},  // wider: its left edge stays on
        {uneven, {12, 24}, {200, 100}, {12, 24}},       // touching the top left corner
        {uneven, {11, 23}, {200, 100}, {12, 24}},       // one over
        {uneven, {-300, -300}, {200, 100}, {12, 24}},   //
        {uneven, {800, 595}, {200, 100}, {800, 595}},   // touching the bottom right corner
        {uneven, {801, 596}, {200, 100}, {800, 595}},   // one over
        {uneven, {5000, 5000}, {200, 100}, {800, 595}}, //
        {uneven, {5000, 200}, {1200, 100}, {12, 200}},  // wider: its left edge stays on
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(PlaceInArea(Case.Place, Case.Size, Case.Frame, area), Case.Expected)
            << "frame " << Case.Frame.left() << "," << Case.Frame.right() << ": " << Case.Place.x() << ","
            << Case.Place.y() << " " << Case.Size.width() << "x" << Case.Size.height();
    // No frame: the client area itself on the area.
    EXPECT_EQ(PlaceInArea({5000, -5}, {200, 100}, QMargins(), area), QPoint(810, 0));
}

// Once installed, every framed top-level dialog opens wholly on the work area, moved the least from
// where it was put; one that places itself, a frameless one, and one already on the area stay put. No
// window manager here: the frame is none, and the work area the screen's. (Past the top left the
// offscreen platform moves a window itself: the display cases show that side.)
TEST(DialogPlaces, EveryDialogOpensOnTheWorkArea)
{
    PlaceDialogsOnWorkArea();
    PlaceDialogsOnWorkArea(); // once is enough; again changes nothing
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(area.left() + 20, area.top() + 20, 300, 200);
    const QSize size(200, 100);
    const struct {
        const char* Name;
        QPoint Place;
        Qt::WindowFlags Flags;
        bool PlacesItself;
        QPoint Expected;
    } Cases[] = {
        {"partly off the bottom right", area.bottomRight() - QPoint(50, 40), Qt::Dialog, false,
         area.bottomRight() - QPoint(size.width() - 1, size.height() - 1)},
        {"partly off the right only", QPoint(area.right() - 50, area.top() + 30), Qt::Dialog, false,
         QPoint(area.right() - size.width() + 1, area.top() + 30)},
        {"wholly on", area.topLeft() + QPoint(40, 30), Qt::Dialog, false, area.topLeft() + QPoint(40, 30)},
        {"placing itself", area.topLeft() - QPoint(300, 300), Qt::Dialog, true, area.topLeft() - QPoint(300, 300)},
        {"frameless", area.topLeft() - QPoint(300, 300), Qt::Dialog | Qt::FramelessWindowHint, false,
         area.topLeft() - QPoint(300, 300)},
    };
    for (const auto& Case : Cases) {
        QDialog dialog(&owner, Case.Flags);
        if (Case.PlacesItself)
            SetPlacesItself(&dialog);
        dialog.setFixedSize(size);
        dialog.setGeometry(QRect(Case.Place, size));
        dialog.show();
        EXPECT_EQ(dialog.geometry().topLeft(), Case.Expected) << Case.Name;
        dialog.hide();
    }
}

// The framed window's centre on the owner's frame's centre (halves rounded toward the owner's corner).
TEST(DialogPlaces, CentredPlaceCentresTheFramedWindowOnTheOwner)
{
    const struct {
        QRect Owner;
        QSize Size;
        QMargins Frame;
        QPoint Expected;
    } Cases[] = {
        {{100, 50, 900, 700}, {249, 416}, QMargins(5, 24, 5, 5), {425, 201}},
        {{100, 50, 900, 700}, {249, 416}, QMargins(), {425, 192}},
        {{100, 50, 900, 700}, {249, 416}, QMargins(2, 24, 10, 5), {421, 201}}, // sides of unequal widths
        {{0, 0, 101, 101}, {50, 50}, QMargins(1, 20, 1, 1), {25, 35}},
        {{0, 0, 100, 100}, {300, 300}, QMargins(), {-100, -100}}, // larger than the owner
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(CentredPlace(Case.Owner, Case.Size, Case.Frame), Case.Expected) << Case.Size.width();
}
