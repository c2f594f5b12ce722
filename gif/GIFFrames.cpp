// GIF frames: descriptor, pixels, reading and writing, bounds, palette and the optimiser's helpers;
// the frame's extension list and the trailer.
#include "gif/GIFFrames.h"

#include "gif/GIFCoders.h"
#include "gif/GIFColorReduction.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/gifstrings.h"
#include "platform/DecodeBudget.h"

#include <algorithm>
#include <cstring>

using namespace gifstrings;

// ---- Extension list -------------------------------------------------------------------------------

TGIFExtensionList::TGIFExtensionList(TGIFSubImage* Frame) : TGIFList(Frame ? Frame->Image() : nullptr) {}

TGIFExtension* TGIFExtensionList::GetExtension(int Index) const
{
    // Items are held by the base list and cast back to extensions.
    return static_cast<TGIFExtension*>(GetItem(Index));
}

int TGIFExtensionList::IndexOfLabel(uint8_t Label, int StartIndex) const
{
    // A negative StartIndex searches from 0. A result of -1 means no extension with Label lies at
    // or after the start.
    for (int i = std::max(StartIndex, 0); i < Count(); ++i)
        if (GetExtension(i)->BlockLabel() == Label)
            return i;
    return -1;
}

void TGIFExtensionList::LoadFromStream(TStream& Stream, TGIFSubImage* Parent)
{
    uint8_t B;
    // An exhausted stream ends the list and leaves the stream where it is.
    if (!TryReadByte(Stream, B))
        return;
    // Reading stops at an image separator, the trailer or a stray byte. The seek at the end puts
    // that byte back for the frame reader.
    while (B != bsImageSeparator && B != bsTrailer) {
        if (B != bsExtensionIntroducer) {
            Warning(gsWarning, sBadExtensionLabel);
            break;
        }
        TGIFExtensionClass Class = TGIFExtension::FindExtension(Stream);
        // An application block whose identifier names no reader of its own (an odd identifier
        // size, or one cut short) is read as a raw block, which refuses a size that is too small.
        if (Class == &TGIFApplicationExtension::ClassInfo)
            Class = &TGIFUnknownAppExtension::ClassInfo;
        if (!Class) {
            // A block of a known kind cut short is an error; a label no class is registered for is
            // valid GIF89a that this codec does not keep.
            if (FindExtensionClass(ReadByte(Stream)))
                GIFError(sOutOfData);
            Warning(gsWarning, sUnknownBlockType);
            SkipSubBlocks(Stream);
        } else {
            // The stream steps back one byte before the extension reads itself.
            Stream.Seek(-1, soCurrent);
            // Listed first, so that the frame frees it should its data be bad.
            TGIFExtension* Ext = Class->Create(Parent);
            Add(Ext);
            Ext->LoadFromStream(Stream);
        }
        if (!TryReadByte(Stream, B))
            return;
    }
    Stream.Seek(-1, soCurrent);
}

// ---- Frame ----------------------------------------------------------------------------------------

TGIFSubImage::TGIFSubImage(TGIFImage* Image) : TGIFItem(Image) {}

TGIFSubImage::~TGIFSubImage()
{
    // The frame removes itself from its image's list before freeing its contents, so the list does
    // not keep a pointer to it.
    if (FImage)
        FImage->Images.Remove(this);
    Clear();
}

void TGIFSubImage::Clear()
{
    Extensions.Clear();
    ColorMap.Clear();
    FreeImage();
    FDescriptor.Height = 0;
    FDescriptor.Width = 0;
    Transparent = false;
    // The control extension pointer is reset along with the cleared extension list.
    GraphicControlExtension = nullptr;
    FreeBitmap();
    FreeMask();
}

bool TGIFSubImage::Empty() const
{
    // A frame is empty without pixel data or with either side 0, even when the descriptor has a
    // size.
    return Data.empty() || Width() == 0 || Height() == 0;
}

void TGIFSubImage::NewImage()
{
    FreeImage();
    // The product is 64-bit because 65535 x 65535 does not fit an int. A zero side allocates
    // nothing and leaves Data empty.
    const int64_t Size = int64_t(Width()) * Height();
    if (Size > 0) {
        // The size is checked and charged to the decode budget before allocation, so an oversized
        // descriptor fails before memory is taken. All pixels start at index 0.
        CheckGIFSize(Width(), Height());
        ChargeDecodeMemory(Size);
        Data.assign(static_cast<size_t>(Size), 0);
    }
}

void TGIFSubImage::FreeImage()
{
    Data.clear();
    // shrink_to_fit gives back the buffer's capacity, not only its contents.
    Data.shrink_to_fit();
}

void TGIFSubImage::NeedImage()
{
    if (Data.empty())
        NewImage();
    // Data is still empty after NewImage only when a side is 0.
    if (Data.empty())
        GIFError(sNoImageData);
}

void TGIFSubImage::NewBitmap()
{
    Bitmap = std::make_unique<TBitmap>();
}

void TGIFSubImage::FreeMask()
{
    Mask.reset();
    // Setting NeedMask makes the next GetBitmap or HasMask build a mask again.
    NeedMask = true;
}

// Grows the image's logical screen to hold the frame: a side the screen has (not 0) grows with
// warnings, and only when GrowSet is true; a side of 0 takes the frame's extent silently.
static void FitLogicalScreen(TGIFSubImage& Frame, bool GrowSet)
{
    TGIFImage* Image = Frame.Image();
    if (!Image)
        return;
    const int64_t Right = int64_t(Frame.Left()) + Frame.Width();
    const int64_t Bottom = int64_t(Frame.Top()) + Frame.Height();
    // For example, take a 100x0 screen and a frame at 20,0 of 100x50. The height grows to 50
    // silently in either mode, but the width grows to 120 only with GrowSet, and with a warning.
    const bool GrowWidth = Image->Width() < Right && (GrowSet || Image->Width() == 0);
    const bool GrowHeight = Image->Height() < Bottom && (GrowSet || Image->Height() == 0);
    if (!GrowWidth && !GrowHeight)
        return;
    const int64_t NewWidth = GrowWidth ? Right : Image->Width();
    const int64_t NewHeight = GrowHeight ? Bottom : Image->Height();
    // The new size is checked and charged before the header changes, so a failure leaves the
    // screen as it was.
    CheckGIFSize(NewWidth, NewHeight);
    // The grown screen is a picture of its own size to be shown.
    ChargeDecodedPicture(NewWidth, NewHeight);
    bool Warned = false;
    if (GrowWidth) {
        if (Image->Width() > 0) {
            Frame.Warning(gsWarning, sBadWidth);
            Warned = true;
        }
        Image->Header.Descriptor.Width = static_cast<uint16_t>(Right);
    }
    if (GrowHeight) {
        if (Image->Height() > 0) {
            Frame.Warning(gsWarning, sBadHeight);
            Warned = true;
        }
        Image->Header.Descriptor.Height = static_cast<uint16_t>(Bottom);
    }
    // The image's cached rendering was made for the old screen size, so it is freed.
    Image->FreeBitmap();
    if (Warned)
        Frame.Warning(gsWarning, sScreenSizeExceeded);
}

void TGIFSubImage::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    CheckGIFSize(AWidth, AHeight);
    // Offsets must fit the descriptor's 16-bit fields.
    if (ALeft < 0 || ATop < 0 || ALeft > 0xFFFF || ATop > 0xFFFF)
        GIFError(sBadPixelCoordinates);
    // Only a size change discards pixels. Moving a frame keeps its bitmap, mask and data.
    const bool Resized = AWidth != Width() || AHeight != Height();
    FDescriptor.Left = static_cast<uint16_t>(ALeft);
    FDescriptor.Top = static_cast<uint16_t>(ATop);
    FDescriptor.Width = static_cast<uint16_t>(AWidth);
    FDescriptor.Height = static_cast<uint16_t>(AHeight);
    if (Resized) {
        FreeBitmap();
        FreeMask();
        FreeImage();
        NewImage();
    }
    // Unlike loading, setting bounds may grow a screen that already has a size.
    FitLogicalScreen(*this, true);
}

TGIFColorMap& TGIFSubImage::ActiveColorMap()
{
    // The local map wins whenever it has colours. The global map is used only when it has colours
    // and the frame has an image.
    if (ColorMap.Count() > 0 || !FImage || FImage->GlobalColorMap().Count() == 0)
        return ColorMap;
    return FImage->GlobalColorMap();
}

int TGIFSubImage::GetVersion() const
{
    // An optimised local map sets bit 0x20 in Prepare and makes the frame GIF89a. Otherwise the
    // frame takes the highest version its extensions ask for.
    if (ColorMap.Optimized)
        return gv89a;
    int Version = gv87a;
    for (int i = 0; i < Extensions.Count(); ++i)
        Version = std::max(Version, Extensions.GetItem(i)->GetVersion());
    return Version;
}

uint8_t TGIFSubImage::GetPixel(int X, int Y)
{
    if (X < 0 || X >= Width())
        GIFError(sBadPixelCoordinates);
    // X is checked here. GetScanLine checks Y and may first allocate zeroed pixels.
    return GetScanLine(Y)[X];
}

uint8_t* TGIFSubImage::GetScanLine(int Y)
{
    if (Y < 0 || Y >= Height())
        GIFError(sBadPixelCoordinates);
    NeedImage();
    return Data.data() + static_cast<size_t>(Y) * static_cast<size_t>(Width());
}

TGIFPalette TGIFSubImage::GetPalette()
{
    // The lookup order is: the rendered bitmap's palette, then the cached Palette, then a
    // 216-colour palette when the image dithers, then the image's palette when there is no local
    // map, and last the exported local map. The dithered and exported palettes are cached.
    if (Bitmap && !Bitmap->Palette().empty())
        return Bitmap->Palette();
    if (!Palette.empty())
        return Palette;
    if (FImage && FImage->ShouldDither()) {
        Palette = Create216ColorPalette();
        return Palette;
    }
    if (ColorMap.Count() == 0)
        return FImage ? FImage->GetPalette() : TGIFPalette{};
    Palette = ColorMap.ExportPalette();
    return Palette;
}

void TGIFSubImage::SetPalette(const TGIFPalette& Value)
{
    if (Value == Palette)
        return;
    // The cached bitmap is dropped, and the image told, only when the new palette differs from the
    // bitmap's own.
    const bool Changed = Bitmap && Value != Bitmap->Palette();
    Palette = Value;
    if (Changed) {
        FreeBitmap();
        if (FImage) {
            FImage->PaletteModified = true;
            FImage->Changed(this);
        }
    }
}

void TGIFSubImage::Prepare()
{
    if (ColorMap.Count() > 0) {
        // The packed byte follows the GIF descriptor: 0x80 marks a local colour table, 0x20 is set
        // for an optimised map and the low three bits take ColorResolution().
        uint8_t Packed = 0x80;
        if (ColorMap.Optimized)
            Packed |= 0x20;
        Packed |= static_cast<uint8_t>(ColorResolution() & 0x07);
        FDescriptor.PackedFields = Packed;
    } else {
        // Without a local map the byte keeps only its 0x58 bits, so no stale table flag or size is
        // written.
        FDescriptor.PackedFields &= 0x58;
    }
}

void TGIFSubImage::SaveToStream(TStream& Stream)
{
    // Extensions are written even for an empty frame, which then writes no descriptor or data.
    Extensions.SaveToStream(Stream);
    if (Empty())
        return;
    Prepare();
    // Descriptor fields are written little-endian, low byte first.
    const uint8_t D[10] = {FDescriptor.Separator,
                           static_cast<uint8_t>(FDescriptor.Left),
                           static_cast<uint8_t>(FDescriptor.Left >> 8),
                           static_cast<uint8_t>(FDescriptor.Top),
                           static_cast<uint8_t>(FDescriptor.Top >> 8),
                           static_cast<uint8_t>(FDescriptor.Width),
                           static_cast<uint8_t>(FDescriptor.Width >> 8),
                           static_cast<uint8_t>(FDescriptor.Height),
                           static_cast<uint8_t>(FDescriptor.Height >> 8),
                           FDescriptor.PackedFields};
    Stream.WriteBuffer(D, 10);
    // The local table is written with 2 to the power BitsPerPixel() entries.
    ColorMap.SaveToStream(Stream, 1 << BitsPerPixel());
    Compress(Stream);
}

void TGIFSubImage::LoadFromStream(TStream& Stream)
{
    Clear();
    Extensions.LoadFromStream(Stream, this);
    uint8_t B;
    if (!TryReadByte(Stream, B))
        return;
    Stream.Seek(-1, soCurrent);
    // Only an image separator starts a descriptor; anything else (the trailer, a zero byte, a stray
    // byte that ended the extension list) leaves the frame empty and the stream at that byte.
    if (B != bsImageSeparator)
        return;

    uint8_t D[10];
    ReadExact(Stream, D, 10);
    FDescriptor.Separator = D[0];
    FDescriptor.Left = static_cast<uint16_t>(D[1] | (D[2] << 8));
    FDescriptor.Top = static_cast<uint16_t>(D[3] | (D[4] << 8));
    FDescriptor.Width = static_cast<uint16_t>(D[5] | (D[6] << 8));
    FDescriptor.Height = static_cast<uint16_t>(D[7] | (D[8] << 8));
    FDescriptor.PackedFields = D[9];
    // A zero side takes the screen's size, with a warning. Without an image the zero stays and
    // reaches CheckGIFSize.
    if (Width() == 0 || Height() == 0) {
        if (FImage) {
            FDescriptor.Height = static_cast<uint16_t>(FImage->Height());
            FDescriptor.Width = static_cast<uint16_t>(FImage->Width());
        }
        Warning(gsWarning, sScreenSizeExceeded);
    }
    // Sizes are checked before the pixels are allocated. The descriptor stands as read: a frame
    // reaching beyond the logical screen is clipped where it is shown, and only a screen without a
    // size takes the frame's extent.
    CheckGIFSize(Width(), Height());
    FitLogicalScreen(*this, false);
    // A frame reaching beyond the screen is held and rendered at its own size, which the screen's
    // charge does not cover: it is charged as a picture of its own.
    if (FImage && (int64_t(Left()) + Width() > FImage->Width() || int64_t(Top()) + Height() > FImage->Height()))
        ChargeDecodedPicture(Width(), Height());
    if (FDescriptor.PackedFields & 0x80) {
        // The table size is 2 shifted left by the low three bits: 3 gives 16 entries and 7 gives
        // 256.
        const int N = 2 << (FDescriptor.PackedFields & 0x07);
        if (N < 2 || N > 256)
            GIFError(sImageBadColorSize);
        ColorMap.LoadFromStream(Stream, N);
    }
    DecompressFrameData(*this, Stream);
}

void TGIFSubImage::Compress(TStream& Stream)
{
    int Bits, Colors;
    // Code size and colour count come from the local map if there is one. Otherwise they come from
    // the image's bits per pixel, or 8 bits for a frame without an image.
    if (ColorMap.Count() > 0) {
        Bits = ColorMap.BitsPerPixel();
        Colors = ColorMap.Count();
    } else {
        Bits = FImage ? FImage->BitsPerPixel() : 8;
        Colors = 1 << Bits;
    }
    std::unique_ptr<TGIFEncoder> Encoder;
    if (FImage && FImage->Compression == CompressRLE)
        Encoder = std::make_unique<TRLEEncoder>();
    else
        Encoder = std::make_unique<TLZWEncoder>();
    // A frame without pixels passes a null buffer to the encoder.
    Encoder->Compress(Stream, Bits, Width(), Height(), Interlaced(), Data.empty() ? nullptr : Data.data(), Colors);
}

void TGIFSubImage::Crop()
{
    // Only a transparent frame with a control extension is cropped. Pixels with the transparent
    // index count as empty.
    if (Empty() || !Transparent || !GraphicControlExtension)
        return;
    const uint8_t T = GraphicControlExtension->TransparentColorIndex();
    const int W = Width(), H = Height();
    auto Pixel = [&](int X, int Y) { return Data[static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)]; };
    auto ColumnOpaque = [&](int X) {
        for (int Y = 0; Y < H; ++Y)
            if (Pixel(X, Y) != T)
                return true;
        return false;
    };
    int X0 = 0;
    while (X0 < W && !ColumnOpaque(X0))
        ++X0;
    // No opaque column means no opaque pixel at all, so the frame is cleared.
    if (X0 == W) {
        Clear();
        return;
    }
    int X1 = W - 1;
    while (X1 > X0 && !ColumnOpaque(X1))
        --X1;
    auto RowOpaque = [&](int Y) {
        for (int X = X0; X <= X1; ++X)
            if (Pixel(X, Y) != T)
                return true;
        return false;
    };
    int Y0 = 0;
    // This loop ends within bounds: X0 < W means some pixel between X0 and X1 is opaque, so some
    // row is opaque.
    while (!RowOpaque(Y0))
        ++Y0;
    int Y1 = H - 1;
    while (Y1 > Y0 && !RowOpaque(Y1))
        --Y1;

    // For example, a 10x10 frame that is opaque only in columns 3..5 and rows 2..4 becomes 3x3,
    // moved right by 3 and down by 2.
    const int NW = X1 - X0 + 1, NH = Y1 - Y0 + 1;
    std::vector<uint8_t> Cropped(static_cast<size_t>(NW) * static_cast<size_t>(NH));
    for (int Y = 0; Y < NH; ++Y)
        std::memcpy(Cropped.data() + static_cast<size_t>(Y) * static_cast<size_t>(NW),
                    Data.data() + static_cast<size_t>(Y + Y0) * static_cast<size_t>(W) + static_cast<size_t>(X0),
                    static_cast<size_t>(NW));
    Data = std::move(Cropped);
    FDescriptor.Left = static_cast<uint16_t>(FDescriptor.Left + X0);
    FDescriptor.Top = static_cast<uint16_t>(FDescriptor.Top + Y0);
    FDescriptor.Width = static_cast<uint16_t>(NW);
    FDescriptor.Height = static_cast<uint16_t>(NH);
    // The rendering and mask no longer match the pixels or size, so both are freed.
    FreeBitmap();
    FreeMask();
}

void TGIFSubImage::MergeWithPrevious(TGIFSubImage* Previous)
{
    // Each pixel showing the same colour as the previous frame beneath it is replaced with the
    // transparent index.
    if (!Previous || Empty() || Previous->Empty())
        return;
    if (Previous->GraphicControlExtension) {
        const uint8_t Disposal = Previous->GraphicControlExtension->GetDisposal();
        // A previous frame that is cleared to background or restored afterwards leaves nothing to
        // show through.
        if (Disposal == dmBackground || Disposal == dmPrevious)
            return;
    }
    TRect R;
    if (!IntersectRect(R, BoundsRect(), Previous->BoundsRect()))
        return;

    const bool WasTransparent = Transparent && GraphicControlExtension;
    int T = WasTransparent ? GraphicControlExtension->TransparentColorIndex() : -1;
    TGIFColorMap& Global = FImage ? static_cast<TGIFColorMap&>(FImage->GlobalColorMap()) : ColorMap;
    if (!WasTransparent) {
        // Without a transparent index there must be room for one: a local map under 256 entries,
        // or a global map with 1 to 255 entries.
        const bool Room = ColorMap.Count() > 0 ? ColorMap.Count() < 256
                                               : Global.Count() >= 1 && Global.Count() < 256;
        if (!Room)
            return;
    }
    const bool PrevTransparent = Previous->Transparent && Previous->GraphicControlExtension;
    const int PT = PrevTransparent ? Previous->GraphicControlExtension->TransparentColorIndex() : -1;
    TGIFColorMap& Map = ActiveColorMap();
    TGIFColorMap& PrevMap = Previous->ActiveColorMap();
    const bool SameMap = &Map == &PrevMap;
    auto Entry = [](const TGIFColorMap& M, int I) -> const TGIFColor* {
        // An index past a map's end has no colour and never matches.
        return I < M.Count() ? &M.Colors()[I] : nullptr;
    };

    auto MakeIndex = [&]() {
        // A new index goes into the local map if there is one. Otherwise a transparent index
        // already used by another global-map frame is shared. Failing that, black is added to the
        // global map.
        if (ColorMap.Count() > 0)
            return ColorMap.Add(clBlack);
        if (FImage)
            for (int i = 0; i < FImage->Images.Count(); ++i) {
                TGIFSubImage* Other = FImage->Images.GetFrame(i);
                if (Other != this && Other->Transparent && Other->GraphicControlExtension && Other->ColorMap.Count() == 0)
                    return static_cast<int>(Other->GraphicControlExtension->TransparentColorIndex());
            }
        return Global.Add(clBlack);
    };

    // R is in screen coordinates. Each frame's own Top and Left turn it into row and column
    // offsets.
    for (int Y = R.Top; Y < R.Bottom; ++Y) {
        uint8_t* Row = Data.data() + static_cast<size_t>(Y - Top()) * static_cast<size_t>(Width());
        const uint8_t* PrevRow =
            Previous->Data.data() + static_cast<size_t>(Y - Previous->Top()) * static_cast<size_t>(Previous->Width());
        for (int X = R.Left; X < R.Right; ++X) {
            uint8_t& P = Row[X - Left()];
            const uint8_t Q = PrevRow[X - Previous->Left()];
            // Pixels already transparent, here or in the previous frame, are left alone.
            if (T >= 0 && P == T)
                continue;
            if (PrevTransparent && Q == PT)
                continue;
            bool Same = SameMap && P == Q;
            if (!Same) {
                const TGIFColor* A = Entry(Map, P);
                const TGIFColor* B = Entry(PrevMap, Q);
                Same = A && B && *A == *B;
            }
            if (!Same)
                continue;
            // The transparent index is made only at the first match, so a frame with no match gets
            // no new colour.
            if (T < 0)
                T = MakeIndex();
            P = static_cast<uint8_t>(T);
        }
    }
    // A frame that was not transparent gets a control extension, if it lacks one, set to the new
    // index.
    if (!WasTransparent && T >= 0) {
        if (!GraphicControlExtension)
            Extensions.Add(new TGIFGraphicControlExtension(this));
        GraphicControlExtension->SetTransparent(true);
        GraphicControlExtension->SetTransparentColorIndex(T);
    }
    FreeBitmap();
    FreeMask();
}

// ---- Trailer --------------------------------------------------------------------------------------

void TGIFTrailer::SaveToStream(TStream& Stream)
{
    WriteByte(Stream, bsTrailer);
}

void TGIFTrailer::LoadFromStream(TStream& Stream)
{
    uint8_t B;
    // Reaching the end of the stream is silent. Only a byte other than the trailer gives a
    // warning.
    if (TryReadByte(Stream, B) && B != bsTrailer)
        Warning(gsWarning, sBadTrailer);
}
