// Whole files: the block loop, versions, sizes, copying, and files made by other tools.
#include "GIFTestSupport.h"

#include "support/Fixtures.h"
#include "gif/GIFCoders.h"
#include "gif/gifstrings.h"
#include "platform/DecodeBudget.h"

#include <QMimeData>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace gif_test;

namespace {

Bytes ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A two-pixel frame with the global grey table.
TGIFBuilder& TwoPixels(TGIFBuilder& G)
{
    return G.Descriptor(0, 0, 2, 1).Codes(2, PackCodes(3, {4, 1, 2, 5}));
}

// The RGB pixels of a frame through its active colour map.
Bytes FrameRGB(TGIFSubImage& Frame)
{
    Bytes Out;
    TGIFColorMap& Map = Frame.ActiveColorMap();
    for (uint8_t P : Frame.Data) {
        const TGIFColor C = P < Map.Count() ? Map.Colors()[P] : TGIFColor{};
        Out.insert(Out.end(), {C.Red, C.Green, C.Blue});
    }
    return Out;
}

const char* const kFixtures[] = {"depth1", "depth2", "depth3", "depth4", "depth5", "depth6", "depth7", "depth8",
                                 "interlaced", "gsinterlaced", "transparent", "offset", "local", "animation"};

} // namespace

// Files made by ImageMagick and gifsicle: every frame decodes to the pixels ImageMagick decodes.
TEST(GIFImage, FramesMatchImageMagick)
{
    for (const char* Name : kFixtures) {
        SCOPED_TRACE(Name);
        TWarnedImage W;
        W.Load(ReadFile(FixturePath(std::string("gif/fixtures/") + Name + ".gif")));
        EXPECT_TRUE(W.Warnings.empty()) << W.Warnings.front();
        ASSERT_GE(W.Image.Images.Count(), 1);
        for (int i = 0; i < W.Image.Images.Count(); ++i) {
            const Bytes Expected =
                ReadFile(FixturePath(std::string("gif/fixtures/") + Name + "." + std::to_string(i) + ".rgb"));
            ASSERT_FALSE(Expected.empty()) << "frame " << i;
            EXPECT_EQ(FrameRGB(*W.Image.Images.GetFrame(i)), Expected) << "frame " << i;
        }
    }
}

// Loading and saving keeps every frame's pixels, positions and extensions.
TEST(GIFImage, SaveAndReloadKeepsFrames)
{
    for (const char* Name : kFixtures)
        for (uint8_t Compression : {CompressLZW, CompressRLE}) {
            SCOPED_TRACE(::testing::Message() << Name << (Compression == CompressRLE ? " RLE" : " LZW"));
            TWarnedImage A;
            A.Load(ReadFile(FixturePath(std::string("gif/fixtures/") + Name + ".gif")));
            A.Image.Compression = Compression;
            const Bytes Saved = SaveImage(A.Image);
            TWarnedImage B;
            B.Load(Saved);
            ASSERT_EQ(B.Image.Images.Count(), A.Image.Images.Count());
            EXPECT_EQ(B.Image.Width(), A.Image.Width());
            for (int i = 0; i < A.Image.Images.Count(); ++i) {
                TGIFSubImage& FA = *A.Image.Images.GetFrame(i);
                TGIFSubImage& FB = *B.Image.Images.GetFrame(i);
                EXPECT_EQ(FrameRGB(FB), FrameRGB(FA));
                EXPECT_EQ(FB.BoundsRect(), FA.BoundsRect());
                TMemoryStream EA, EB;
                FA.Extensions.SaveToStream(EA);
                FB.Extensions.SaveToStream(EB);
                EXPECT_EQ(StreamBytes(EB), StreamBytes(EA));
            }
        }
}

TEST(GIFImage, BlockLoop)
{
    // Zero bytes between blocks are skipped; a stream without trailer loads without a warning.
    {
        TGIFBuilder G;
        G.Header(2, 1).Byte(0).Byte(0);
        TwoPixels(G).Byte(0);
        TwoPixels(G);
        TWarnedImage W;
        W.Load(G.B);
        EXPECT_EQ(W.Image.Images.Count(), 2);
        EXPECT_TRUE(W.Warnings.empty());
    }
    // A stray byte ends the frame list; the frames before it are kept.
    {
        TGIFBuilder G;
        G.Header(2, 1);
        TwoPixels(G).Byte(0x42).Byte(0x3B);
        TWarnedImage W;
        W.Load(G.B);
        EXPECT_EQ(W.Image.Images.Count(), 1);
        ASSERT_EQ(W.Warnings.size(), 2u);
        EXPECT_EQ(W.Warnings[0], "Unknown GIF block type");
        EXPECT_EQ(W.Warnings[1], "Invalid Image trailer");
        EXPECT_EQ(W.Senders[0], &W.Image.Images);
    }
}

// Loading reports, after each frame, how far into the stream it has come, rounded to the nearest
// percent; it starts at 0 and ends at 100.
TEST(GIFImage, LoadProgress)
{
    // Two frames, then comments that pad the stream so that the frames end at 0.6 % and about 1.2 %.
    TGIFBuilder G;
    G.Header(2, 1);
    TwoPixels(G);
    const size_t First = G.B.size();
    TwoPixels(G);
    const size_t Second = G.B.size();
    while (G.B.size() < First * 1000 / 6)
        G.Comment(std::string(200, 'x'));
    G.Trailer();
    const double Size = static_cast<double>(G.B.size());
    TWarnedImage W;
    std::vector<std::pair<TProgressStage, int>> Steps;
    W.Image.OnProgress = [&](const void*, TProgressStage Stage, int Percent, bool, const TRect&, const std::string&) {
        Steps.emplace_back(Stage, Percent);
    };
    W.Load(G.B);
    const std::vector<std::pair<TProgressStage, int>> Want = {
        {psStarting, 0},
        {psRunning, static_cast<int>(std::lround(100.0 * static_cast<double>(First) / Size))},
        {psRunning, static_cast<int>(std::lround(100.0 * static_cast<double>(Second) / Size))},
        {psRunning, 100}, // the comments' frame, without pixels
        {psEnding, 100}};
    EXPECT_EQ(Steps, Want);
    EXPECT_EQ(Want[1].second, 1) << "0.6 % rounds up";
}

// A broken file raises and puts the stream back where loading began.
TEST(GIFImage, FailedLoadRestoresStream)
{
    TGIFBuilder G;
    G.Raw({1, 2, 3}).Header(2, 1);
    TwoPixels(G).Descriptor(0, 0, 2, 1, 0x87).Grays(10);
    TWarnedImage W;
    TBytesStream S(G.B.data(), static_cast<int64_t>(G.B.size()));
    S.SetPosition(3);
    EXPECT_EQ(RaisedMessage([&] { W.Image.LoadFromStream(S); }), "Premature end of data");
    EXPECT_EQ(S.Position(), 3);
}

// A file with no frame holding pixels is not a picture.
TEST(GIFImage, NoPixelsIsInvalid)
{
    const Bytes Files[] = {
        TGIFBuilder().Header(4, 4).Trailer().B,
        TGIFBuilder().Header(4, 4).Comment("only a comment").Trailer().B,
        TGIFBuilder().Header(4, 4).Byte(0x99).B,
        TGIFBuilder().Header(4, 4).B,
    };
    for (const Bytes& F : Files) {
        TWarnedImage W;
        EXPECT_THROW(W.Load(F), EInvalidGraphic);
    }
    // A frame of extensions first, then a frame with pixels: loads.
    TGIFBuilder G;
    G.Header(2, 1).Comment("first").Byte(0);
    TwoPixels(G).Trailer();
    TWarnedImage W;
    W.Load(G.B);
    ASSERT_EQ(W.Image.Images.Count(), 2);
    EXPECT_TRUE(W.Image.Images.GetFrame(0)->Empty());
    EXPECT_FALSE(W.Image.Images.GetFrame(1)->Empty());
}

TEST(GIFImage, VersionWritten)
{
    TGIFImage Image;
    EXPECT_EQ(RaisedMessage([&] { SaveImage(Image); }), "Unsupported GIF version");
    TGIFSubImage* Frame = AddFrame(Image, 2, 2, {0, 1, 1, 0}, 2);
    Bytes Out = SaveImage(Image);
    EXPECT_EQ(std::string(Out.begin(), Out.begin() + 6), "GIF87a");
    EXPECT_EQ(Out.back(), 0x3B);
    Frame->Extensions.Add(new TGIFGraphicControlExtension(Frame));
    Out = SaveImage(Image);
    EXPECT_EQ(std::string(Out.begin(), Out.begin() + 6), "GIF89a");
}

TEST(GIFImage, ScreenSizeSetters)
{
    TGIFImage Image;
    AddFrame(Image, 5, 4, Bytes(20, 0), 2);
    EXPECT_EQ(RaisedMessage([&] { Image.SetWidth(4); }), "Image width too small for contained frames");
    EXPECT_EQ(RaisedMessage([&] { Image.SetHeight(3); }), "Image height too small for contained frames");
    EXPECT_EQ(Image.Width(), 5);
    Image.SetWidth(8);
    EXPECT_EQ(Image.Width(), 8);
}

TEST(GIFImage, BitsPerPixelIsLargestTable)
{
    TGIFImage Image;
    for (int i = 0; i < 5; ++i)
        Image.GlobalColorMap().Add(RGB(0, 0, static_cast<uint8_t>(i)));
    EXPECT_EQ(Image.BitsPerPixel(), 3);
    AddFrame(Image, 1, 1, {0}, 100);
    EXPECT_EQ(Image.BitsPerPixel(), 7);
    EXPECT_EQ(Image.ColorResolution(), 6);
}

TEST(GIFImage, AssignCopiesFramesAndSettings)
{
    TWarnedImage Source;
    Source.Load(ReadFile(FixturePath("gif/fixtures/animation.gif")));
    Source.Image.DrawOptions = DrawTiled;
    Source.Image.DitherMode = 3;
    Source.Image.Compression = CompressRLE;
    Source.Image.AnimationSpeed = 50;
    Source.Image.ThreadPriority = tpLowest;
    TGIFImage Copy;
    Copy.Assign(&Source.Image);
    ASSERT_EQ(Copy.Images.Count(), 2);
    EXPECT_EQ(Copy.Width(), 40);
    EXPECT_EQ(Copy.GlobalColorMap().Count(), Source.Image.GlobalColorMap().Count());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FrameRGB(*Copy.Images.GetFrame(i)), FrameRGB(*Source.Image.Images.GetFrame(i)));
        EXPECT_EQ(Copy.Images.GetFrame(i)->Extensions.Count(), Source.Image.Images.GetFrame(i)->Extensions.Count());
    }
    EXPECT_EQ(Copy.DrawOptions, DrawTiled);
    EXPECT_EQ(Copy.DitherMode, 3);
    EXPECT_EQ(Copy.ThreadPriority, tpLowest);
    EXPECT_EQ(Copy.Compression, CompressLZW) << "not copied";
    EXPECT_EQ(Copy.AnimationSpeed, 100) << "not copied";
    EXPECT_FALSE(Copy.OnWarning) << "the source's events serve only during the copy";
    Copy.Assign(nullptr);
    EXPECT_TRUE(Copy.Empty());
}

TEST(GIFImage, RegisteredAsPictureFormat)
{
    RegisterGIFFormat();
    const TFileFormat* Format = FindFileFormat("gif");
    ASSERT_NE(Format, nullptr);
    EXPECT_EQ(Format->Description, "GIF Image");
    auto Graphic = Format->Create();
    EXPECT_NE(dynamic_cast<TGIFImage*>(Graphic.get()), nullptr);
    EXPECT_STREQ(GIFClipboardFormat, "image/gif");
}

TEST(GIFImage, Clipboard)
{
    TWarnedImage Source;
    Source.Load(ReadFile(FixturePath("gif/fixtures/depth5.gif")));
    QMimeData Data;
    Source.Image.SaveToClipboardFormat(Data);
    EXPECT_TRUE(Data.hasImage());
    ASSERT_TRUE(Data.hasFormat(GIFClipboardFormat));
    TGIFImage Pasted;
    Pasted.LoadFromClipboardFormat(Data);
    ASSERT_EQ(Pasted.Images.Count(), 1);
    EXPECT_EQ(FrameRGB(*Pasted.Images.GetFrame(0)), FrameRGB(*Source.Image.Images.GetFrame(0)));

    QMimeData Text;
    Text.setText("not a picture");
    EXPECT_EQ(RaisedMessage([&] { Pasted.LoadFromClipboardFormat(Text); }), "Unsupported clipboard format");
}

// The picture of an image is the logical screen with the first frame at its place, clipped to the
// screen; the rest is white. Only a frame at the screen's corner and of its whole size is the picture
// as it is: one of the screen's size lower down or to the right, and one at the corner but shorter or
// narrower, are drawn at their place. Both the cached rendering and the one handed over are checked.
TEST(GIFImage, RenderingPutsTheFrameAtItsPlace)
{
    for (const TFramePlacement& C : FramePlacements()) {
        SCOPED_TRACE(C.Name);
        const Bytes GIF = PlacedFrameGIF(C);
        TWarnedImage Cached, Taken;
        Cached.Load(GIF);
        EXPECT_EQ(GreyRows(*Cached.Image.GetBitmap()), C.Rows);
        Taken.Load(GIF);
        TBitmap Dest;
        Taken.Image.TakeBitmap(Dest);
        EXPECT_EQ(GreyRows(Dest), C.Rows);
    }
}

// Taking the picture's rendering gives exactly what GetBitmap gives (pixels, format, palette,
// transparency), whether the frame's own rendering is taken or the image's; the image renders the
// same again when asked afterwards, and an empty image empties the destination.
TEST(GIFImage, TakeBitmapGivesTheRendering)
{
    auto ExpectSame = [](TBitmap& A, TBitmap& B) {
        ASSERT_EQ(A.Width(), B.Width());
        ASSERT_EQ(A.Height(), B.Height());
        ASSERT_EQ(A.PixelFormat(), B.PixelFormat());
        EXPECT_EQ(A.Palette(), B.Palette());
        EXPECT_EQ(A.Transparent(), B.Transparent());
        EXPECT_EQ(A.TransparentColor(), B.TransparentColor());
        for (int Y = 0; Y < A.Height(); ++Y)
            EXPECT_EQ(0, std::memcmp(A.ScanLine(Y), B.ScanLine(Y), static_cast<size_t>(A.RowBytes()))) << "row " << Y;
    };
    for (const char* Name : kFixtures) {
        SCOPED_TRACE(Name);
        const Bytes File = ReadFile(FixturePath(std::string("gif/fixtures/") + Name + ".gif"));
        TWarnedImage Reference, Taken;
        Reference.Load(File);
        Taken.Load(File);
        TBitmap Dest(3, 3);
        Taken.Image.TakeBitmap(Dest);
        ExpectSame(*Reference.Image.GetBitmap(), Dest);
        ExpectSame(*Reference.Image.GetBitmap(), *Taken.Image.GetBitmap());
    }
    TGIFImage Empty;
    TBitmap Dest(3, 3);
    Empty.TakeBitmap(Dest);
    EXPECT_TRUE(Dest.Empty());
}

// Counting frames walks the blocks as the loader does, without decoding: the colour tables, pixel
// data and extensions are skipped whole, whatever bytes they hold, and the count ends where loading
// ends.
TEST(GIFImage, CountFramesWalksTheBlocks)
{
    // Counts giftext (giflib) reports for files of other tools.
    const struct {
        const char* Name;
        int Frames;
    } Files[] = {{"eight-frames", 8}, {"anim-mixed", 5}, {"animation", 2}, {"local", 2}, {"interlaced", 1}};
    for (const auto& F : Files) {
        SCOPED_TRACE(F.Name);
        const Bytes Data = ReadFile(FixturePath(std::string("gif/fixtures/") + F.Name + ".gif"));
        TBytesStream S(Data.data(), static_cast<int64_t>(Data.size()));
        EXPECT_EQ(CountGIFFrames(S), F.Frames);
    }

    // Every byte that starts a block (",", "!", ";") stands in a global table, a local table, the
    // pixel data and a comment, where a count by bytes would take it for a block.
    const Bytes BlockBytes{0x2C, 0x21, 0x3B, 0x2C, 0x2C, 0x21};
    const auto Screen = [&] {
        TGIFBuilder G;
        G.Raw("GIF89a").Word(2).Word(1).Byte(0x80).Byte(0).Byte(0).Raw(BlockBytes);
        return G;
    };
    const auto Frame = [&](TGIFBuilder& G) -> TGIFBuilder& {
        G.Descriptor(0, 0, 2, 1, 0x80).Raw(BlockBytes).Codes(2, {0x2C, 0x21, 0x3B, 0x2C});
        return G;
    };
    const auto Full = [&] {
        TGIFBuilder G = Screen();
        G.Comment(",!;,,");
        Frame(G).GCE(false, 0).Raw({0x21, 0x99, 2, 0x2C, 0x3B, 0}); // an unknown extension
        return Frame(G).Trailer();
    };
    const Bytes Whole = Full().B;
    const auto Cut = [&](size_t FromEnd) { return Bytes(Whole.begin(), Whole.end() - static_cast<std::ptrdiff_t>(FromEnd)); };
    const auto Then = [&](std::initializer_list<uint8_t> Between) {
        TGIFBuilder G = Screen();
        Frame(G).Raw(Between);
        return Frame(G).B;
    };
    // Five frames of 30000 data bytes: the walk crosses the pieces it reads the stream in.
    TGIFBuilder Long = Screen();
    for (int i = 0; i < 5; ++i)
        Long.Descriptor(0, 0, 2, 1).Codes(2, Bytes(30000 + i, 0));
    const struct {
        const char* Case;
        Bytes Data;
        int Frames;
    } Cases[] = {
        {"block bytes inside tables, data and extensions", Whole, 2},
        {"a file larger than what is read at once", Long.Trailer().B, 5},
        {"zero bytes between blocks", Then({0, 0}), 2},
        {"the trailer ends the count", Then({0x3B}), 1},
        {"a byte that starts no block ends it", Then({0x42}), 1},
        {"the last frame's data cut short", Cut(4), 2},
        {"the last descriptor cut short", Cut(1 + 7 + 6 + 4), 1}, // trailer, data, table, 4 of its bytes
        {"header and trailer only", Screen().Trailer().B, 0},
        {"too short for a header", Bytes{'G', 'I', 'F', '8', '9', 'a'}, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        TBytesStream S(C.Data.data(), static_cast<int64_t>(C.Data.size()));
        EXPECT_EQ(CountGIFFrames(S), C.Frames);
    }
}

// The count reads the blocks by the loader's own rules, so that a damaged file the loader still opens
// is counted at the frames it loads: a save that would drop them must not take it for one picture.
TEST(GIFImage, CountFramesOfDamagedFilesIsWhatTheLoaderReads)
{
    const Bytes Eight = ReadFile(FixturePath("gif/fixtures/eight-frames.gif"));
    // After the screen (its size at 6) and its global table, the first frame's blocks: GCE (19),
    // comment (27), NETSCAPE loop (52), a second application block (71), image descriptor (100, its
    // width at 105); the second frame's GCE at 180.
    constexpr size_t FirstGCE = 19, LoopBlock = 52, FirstImage = 100, SecondGCE = 180, LastImage = 1136;
    ASSERT_EQ(Eight.size(), 1223u);
    ASSERT_EQ(Eight[FirstGCE], 0x21);
    ASSERT_EQ(Eight[FirstGCE + 1], 0xF9);
    ASSERT_EQ(Eight[LoopBlock + 1], 0xFF);
    ASSERT_EQ(Eight[SecondGCE + 1], 0xF9);
    ASSERT_EQ(Eight[LastImage], 0x2C);
    ASSERT_EQ(Eight[LastImage + 9], 0x80); // a local table of 2 colours
    const auto Patched = [&](std::initializer_list<std::pair<size_t, uint8_t>> Changes) {
        Bytes B = Eight;
        for (const auto& [At, Value] : Changes)
            B[At] = Value;
        return B;
    };
    const auto Inserted = [&](size_t At, const Bytes& What) {
        Bytes B = Eight;
        B.insert(B.begin() + static_cast<std::ptrdiff_t>(At), What.begin(), What.end());
        return B;
    };
    // A plain-text block: its 13-byte header (size byte, grid 0,0 40 x 30, cells 8 x 8, colours 1
    // and 0), the text "Hi" and the terminator.
    const auto PlainText = [](uint8_t SizeByte) {
        return Bytes{0x21, 0x01, SizeByte, 0, 0, 0, 0, 40, 0, 30, 0, 8, 8, 1, 0, 2, 'H', 'i', 0};
    };
    // The loop block without its terminator (its id, size, label, identifier and one data block).
    const Bytes NoTerminator(Eight.begin() + LoopBlock, Eight.begin() + LoopBlock + 2 + 12 + 4);
    const struct {
        const char* Case;
        Bytes Data;
        int Frames;
    } Cases[] = {
        {"as made", Eight, 8},
        {"graphic control size byte 0", Patched({{FirstGCE + 2, 0}}), 8},
        {"graphic control size byte 1", Patched({{FirstGCE + 2, 1}}), 8},
        {"graphic control size byte 6", Patched({{FirstGCE + 2, 6}}), 8},
        {"a later graphic control size byte 0", Patched({{SecondGCE + 2, 0}}), 8},
        // A frame without a size takes the screen's, here none: it holds no pixels, and the next
        // frame gives the screen its size.
        {"a first frame and a screen of no size", Patched({{6, 0}, {7, 0}, {8, 0}, {9, 0}, {FirstImage + 5, 0}, {FirstImage + 6, 0}}), 7},
        // On a screen with one side of 0 the frame takes that size, 4 x 0 or 0 x 4, and holds no
        // pixels either; the next frame gives the screen its other side (the one it has stays).
        {"a first frame of no size and a screen 4 x 0", Patched({{6, 4}, {7, 0}, {8, 0}, {9, 0}, {FirstImage + 5, 0}, {FirstImage + 6, 0}}), 7},
        {"a first frame of no size and a screen 0 x 4", Patched({{6, 0}, {7, 0}, {8, 4}, {9, 0}, {FirstImage + 5, 0}, {FirstImage + 6, 0}}), 7},
        {"plain text size byte 0", Inserted(FirstGCE, PlainText(0)), 8},
        {"plain text size byte 13", Inserted(FirstGCE, PlainText(13)), 8},
        {"application block without its terminator before the trailer", Inserted(Eight.size() - 1, NoTerminator), 8},
        {"padding between blocks", Inserted(SecondGCE, Bytes{0, 0, 0}), 8},
        {"padding before the first image", Inserted(FirstImage, Bytes{0}), 8},
        // The last frame shows the background where its data should be.
        {"the file ends before the last frame's data", Bytes(Eight.begin(), Eight.begin() + LastImage + 10 + 6), 8},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        TGIFImage Image;
        TBytesStream In(C.Data.data(), static_cast<int64_t>(C.Data.size()));
        EXPECT_NO_THROW(Image.LoadFromStream(In));
        EXPECT_EQ(Image.PictureFrameCount(), C.Frames);
        TBytesStream S(C.Data.data(), static_cast<int64_t>(C.Data.size()));
        EXPECT_EQ(CountGIFFrames(S), Image.PictureFrameCount());
        // Also behind the 4-byte prefix the loader accepts.
        Bytes Prefixed{1, 2, 3, 4};
        Prefixed.insert(Prefixed.end(), C.Data.begin(), C.Data.end());
        TBytesStream P(Prefixed.data(), static_cast<int64_t>(Prefixed.size()));
        EXPECT_EQ(CountGIFFrames(P), Image.PictureFrameCount());
    }
}

// Every one-byte deletion of a real animation, and every byte set to a value that starts, sizes or
// ends a block: wherever the loader still opens the file, the count is the frames it loads.
TEST(GIFImage, CountFramesAgreesWithTheLoaderOnEveryOneByteDamage)
{
    const Bytes Eight = ReadFile(FixturePath("gif/fixtures/eight-frames.gif"));
    int Loadable = 0;
    const auto Check = [&](const Bytes& B, const std::string& Case) {
        TGIFImage Image;
        TBytesStream In(B.data(), static_cast<int64_t>(B.size()));
        try {
            // Damage that makes frames of thousands of pixels wide is refused by a budget rather
            // than decoded: only their allocation would take time.
            TDecodeBudget Budget(int64_t(1) << 20);
            TDecodeBudgetScope Scope(Budget);
            Image.LoadFromStream(In);
        } catch (const EInvalidGraphic&) {
            return;
        }
        ++Loadable;
        TBytesStream S(B.data(), static_cast<int64_t>(B.size()));
        EXPECT_EQ(CountGIFFrames(S), Image.PictureFrameCount()) << Case;
    };
    for (size_t At = 0; At < Eight.size(); ++At) {
        Bytes B = Eight;
        B.erase(B.begin() + static_cast<std::ptrdiff_t>(At));
        Check(B, "byte " + std::to_string(At) + " deleted");
        for (const uint8_t Value : {0x00, 0x01, 0x06, 0x0D, 0x21, 0x2C, 0x3B, 0xFF}) {
            B = Eight;
            B[At] = Value;
            Check(B, "byte " + std::to_string(At) + " set to " + std::to_string(Value));
        }
    }
    // Most damage leaves the file loadable: the sweep compares, not only refuses.
    EXPECT_GT(Loadable, static_cast<int>(Eight.size()));
}

namespace {

// The data of a frame of Pixels (at most 4 colours, code size 2) as sub-blocks that, with their
// terminator, are exactly Total bytes long: the fewest sub-blocks that make that many, all of nearly
// one length, holding each pixel behind a clear code and, ahead of them, as many more clear codes
// as fill the room (3 bits each, so that any length is reached).
Bytes SubBlocksOfLength(const Bytes& Pixels, size_t Total)
{
    const size_t Blocks = (Total - 1 + 255) / 256; // a sub-block takes at most 256 bytes
    const size_t DataBytes = Total - 1 - Blocks;
    const size_t PixelBits = 6 * Pixels.size() + 3; // clear code and pixel, then the end code
    std::vector<std::pair<int, int>> Codes((8 * (DataBytes - 1) - PixelBits) / 3 + 1, {4, 3});
    for (uint8_t P : Pixels) {
        Codes.emplace_back(4, 3);
        Codes.emplace_back(P, 3);
    }
    Codes.emplace_back(5, 3);
    const Bytes Data = PackCodes(Codes);
    Bytes Out;
    for (size_t Pos = 0, Left = Blocks; Left > 0; --Left) {
        const size_t N = (Data.size() - Pos + Left - 1) / Left;
        Out.push_back(static_cast<uint8_t>(N));
        Out.insert(Out.end(), Data.begin() + static_cast<std::ptrdiff_t>(Pos), Data.begin() + static_cast<std::ptrdiff_t>(Pos + N));
        Pos += N;
    }
    Out.push_back(0);
    return Out;
}

} // namespace

// The reader of a frame's data reads the stream in chunks and seeks back over what it read past the
// terminator. Data that end on the last byte of a chunk, or one byte before or after it, leave the
// stream at the next frame: the file loads with both frames and is counted at both, so that a save
// over it asks before dropping the second.
TEST(GIFImage, FrameDataEndingAtAReadChunksEdgeLoadAndCountBothFrames)
{
    // The reader starts after the code size byte, which is read before it, and reads chunks of 4096
    // bytes, then 8192, loading and counting alike: their last bytes are the 4096th and the 12288th
    // of the sub-blocks.
    constexpr size_t FirstEdge = 4096, SecondEdge = FirstEdge + 8192;
    const Bytes First{1, 2, 3, 3, 2, 1}, Second{3, 0, 2, 0, 1, 3}; // 3 x 2 each
    const struct {
        const char* Case;
        size_t Length; // of the first frame's sub-blocks with their terminator
    } Cases[] = {
        {"one byte before the first chunk's end", FirstEdge - 1},
        {"on the first chunk's last byte", FirstEdge},
        {"one byte into the second chunk", FirstEdge + 1},
        {"one byte before the second chunk's end", SecondEdge - 1},
        {"on the second chunk's last byte", SecondEdge},
        {"one byte into the third chunk", SecondEdge + 1},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        const Bytes FirstData = SubBlocksOfLength(First, C.Length);
        ASSERT_EQ(FirstData.size(), C.Length);
        TGIFBuilder G;
        G.Header(3, 2).Descriptor(0, 0, 3, 2).Byte(2);
        const size_t DataStart = G.B.size();
        G.Raw(FirstData);
        const size_t SecondFrame = G.B.size();
        G.Descriptor(0, 0, 3, 2).Codes(2, ClearCodedPixels(Second)).Trailer();
        const Bytes& File = G.B;

        TWarnedImage W;
        EXPECT_NO_THROW(W.Load(File));
        EXPECT_TRUE(W.Warnings.empty()) << W.Warnings.front();
        EXPECT_EQ(W.Image.PictureFrameCount(), 2);
        EXPECT_EQ(W.Image.Images.Count(), 2);
        if (W.Image.Images.Count() == 2) {
            EXPECT_EQ(W.Image.Images.GetFrame(0)->Data, First);
            EXPECT_EQ(W.Image.Images.GetFrame(1)->Data, Second);
        }
        TBytesStream S(File.data(), static_cast<int64_t>(File.size()));
        EXPECT_EQ(CountGIFFrames(S), 2);

        // The reader itself, decoding and only passing over, stops right after the terminator: one
        // that stopped on it would go unseen above, as the loader passes over a zero between blocks.
        for (const bool Counting : {false, true}) {
            SCOPED_TRACE(Counting ? "counting" : "decoding");
            TGIFImage Image;
            Image.CountingFrames = Counting;
            TGIFSubImage* Frame = AddFrame(Image, 3, 2, {}, 0);
            TBytesStream In(File.data(), static_cast<int64_t>(File.size()));
            In.SetPosition(static_cast<int64_t>(DataStart - 1));
            DecompressFrameData(*Frame, In);
            EXPECT_EQ(In.Position(), static_cast<int64_t>(SecondFrame));
        }
    }
}

// A file the loader refuses is counted at the frames read before the fault, by the loader's own
// checks: a code size of 12 bits is refused when the frame's data are read, counting or loading.
TEST(GIFImage, CountOfARefusedFileIsTheFramesReadBeforeTheFault)
{
    // Three frames of 2 x 1; one of them with the given code size, its codes one bit wider.
    const auto File = [](int Odd, int CodeSize) {
        TGIFBuilder G;
        G.Header(2, 1);
        for (int i = 0; i < 3; ++i) {
            G.Descriptor(0, 0, 2, 1);
            if (i == Odd)
                G.Codes(CodeSize, PackCodes(CodeSize + 1, {1 << CodeSize, 1, 2, (1 << CodeSize) + 1}));
            else
                G.Codes(2, PackCodes(3, {4, 1, 2, 5}));
        }
        return G.Trailer().B;
    };
    const struct {
        const char* Case;
        Bytes Data;
        bool Refused;
        int Frames;
    } Cases[] = {
        {"code size 11 in the second frame", File(1, 11), false, 3},
        {"code size 12 in the first frame", File(0, 12), true, 0},
        {"code size 12 in the second frame", File(1, 12), true, 1},
        {"code size 12 in the third frame", File(2, 12), true, 2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Case);
        TGIFImage Image;
        TBytesStream In(C.Data.data(), static_cast<int64_t>(C.Data.size()));
        EXPECT_EQ(RaisedMessage([&] { Image.LoadFromStream(In); }), C.Refused ? gifstrings::sInvalidData : "");
        if (!C.Refused) {
            EXPECT_EQ(Image.PictureFrameCount(), C.Frames);
        }
        TBytesStream S(C.Data.data(), static_cast<int64_t>(C.Data.size()));
        EXPECT_EQ(CountGIFFrames(S), C.Frames);
    }
}
