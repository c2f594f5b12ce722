// GIF extension blocks and the registries that map labels and application identifiers to classes.
#include "gif/GIFExtensions.h"

#include "gif/GIFFrames.h"
#include "gif/GIFImage.h"
#include "gif/gifstrings.h"

#include <cstring>
#include <utility>

using namespace gifstrings;

// ---- Registries ---------------------------------------------------------------------------------

template <typename T>
static TGIFExtension* CreateExtension(TGIFSubImage* Frame)
{
    // Factory behind each concrete class's Create pointer: it builds the extension for the given
    // frame and hands back the raw pointer; the classes that take Frame in their constructors link
    // themselves to it there.
    return new T(Frame);
}

const TGIFExtensionClassInfo TGIFGraphicControlExtension::ClassInfo = {
    "TGIFGraphicControlExtension", bsGraphicControlExtension, nullptr,
    &CreateExtension<TGIFGraphicControlExtension>};
const TGIFExtensionClassInfo TGIFTextExtension::ClassInfo = {"TGIFTextExtension", bsPlainTextExtension, nullptr,
                                                             &CreateExtension<TGIFTextExtension>};
const TGIFExtensionClassInfo TGIFCommentExtension::ClassInfo = {"TGIFCommentExtension", bsCommentExtension,
                                                                nullptr, &CreateExtension<TGIFCommentExtension>};
// The generic application class has a FindSubExtension but no Create, so it is only an
// intermediate answer: FindExtension passes it on to FindSubExtension, which names the concrete
// class.
const TGIFExtensionClassInfo TGIFApplicationExtension::ClassInfo = {
    "TGIFApplicationExtension", bsApplicationExtension, &TGIFApplicationExtension::FindSubExtension, nullptr};
// These two share label 0xFF with the generic application class but are not in the label registry;
// they are reached only through TGIFApplicationExtension::FindSubExtension.
const TGIFExtensionClassInfo TGIFUnknownAppExtension::ClassInfo = {
    "TGIFUnknownAppExtension", bsApplicationExtension, nullptr, &CreateExtension<TGIFUnknownAppExtension>};
const TGIFExtensionClassInfo TGIFAppExtNSLoop::ClassInfo = {"TGIFAppExtNSLoop", bsApplicationExtension, nullptr,
                                                            &CreateExtension<TGIFAppExtNSLoop>};

// Text holds 11 characters plus the terminating NUL (e.g. "NETSCAPE2.0" is 12 bytes), and only the
// 11 characters are copied, so the result matches an identifier read raw from a stream.
static TGIFApplicationRec MakeIdentifier(const char (&Text)[12])
{
    TGIFApplicationRec Result{};
    std::memcpy(Result.data(), Text, Result.size());
    return Result;
}

TGIFExtensionClass FindExtensionClass(uint8_t Label)
{
    // Built once, on first use, by whichever thread comes first.
    static const std::pair<uint8_t, TGIFExtensionClass> Registry[] = {
        {bsPlainTextExtension, &TGIFTextExtension::ClassInfo},
        {bsGraphicControlExtension, &TGIFGraphicControlExtension::ClassInfo},
        {bsCommentExtension, &TGIFCommentExtension::ClassInfo},
        {bsApplicationExtension, &TGIFApplicationExtension::ClassInfo},
    };
    // Searches backwards, so if a label were registered twice the later entry would win; the four
    // labels listed are distinct, so order does not matter for them.
    for (size_t i = std::size(Registry); i-- > 0;)
        if (Registry[i].first == Label)
            return Registry[i].second;
    return nullptr;
}

TGIFExtensionClass FindAppExtensionClass(const TGIFApplicationRec& Identifier)
{
    // Both identifiers map to the same loop class; on loading, the identifier read from the stream
    // replaces the constructor's default, so an "ANIMEXTS1.0" block keeps its own identifier when
    // saved again.
    static const std::pair<TGIFApplicationRec, TGIFExtensionClass> Registry[] = {
        {MakeIdentifier("NETSCAPE2.0"), &TGIFAppExtNSLoop::ClassInfo},
        {MakeIdentifier("ANIMEXTS1.0"), &TGIFAppExtNSLoop::ClassInfo},
    };
    // std::array equality compares all 11 bytes, so a 10-byte identifier (11th byte zero) matches
    // neither entry.
    for (size_t i = std::size(Registry); i-- > 0;)
        if (Registry[i].first == Identifier)
            return Registry[i].second;
    return nullptr;
}

// ---- Base ---------------------------------------------------------------------------------------

TGIFExtension::TGIFExtension(TGIFSubImage* Frame) : TGIFItem(Frame ? Frame->Image() : nullptr), FFrame(Frame) {}

TGIFExtension::~TGIFExtension()
{
    // FFrame is null for extensions built without a frame; then there is no list to leave.
    if (FFrame)
        FFrame->Extensions.Remove(this);
}

void TGIFExtension::SaveToStream(TStream& Stream)
{
    // Every derived SaveToStream calls this first, so the two-byte header always precedes the
    // block body.
    const uint8_t Intro[2] = {bsExtensionIntroducer, BlockLabel()};
    Stream.WriteBuffer(Intro, 2);
}

void TGIFExtension::LoadFromStream(TStream& Stream)
{
    uint8_t Intro[2];
    // This reads the introducer itself, so the stream must be positioned at the 0x21 byte, unlike
    // FindExtension, which expects it just after.
    ReadExact(Stream, Intro, 2);
    if (Intro[0] != bsExtensionIntroducer)
        GIFError(sBadExtensionLabel);
    if (Intro[1] != BlockLabel())
        GIFError(sExtensionMismatch);
}

TGIFExtensionClass TGIFExtension::FindExtension(TStream& Stream)
{
    const int64_t Start = Stream.Position();
    uint8_t Label;
    if (!TryReadByte(Stream, Label))
        return nullptr;
    TGIFExtensionClass Class = FindExtensionClass(Label);
    // Refines the class until it reaches a fixed point. Example: label 0xFF gives the generic
    // application class; its finder reads size 11 and "NETSCAPE2.0" and returns the loop class;
    // that class has no finder, maps to itself, and the loop stops.
    while (Class) {
        // Each finder restores the stream position itself, so every pass sees the stream just
        // after the label; a finder returning null ends the loop with null.
        const TGIFExtensionClass Next = Class->FindSubExtension ? Class->FindSubExtension(Stream) : Class;
        if (Next == Class)
            break;
        Class = Next;
    }
    // Leaves the label unread so the chosen class's LoadFromStream can read the header itself.
    Stream.SetPosition(Start);
    return Class;
}

// ---- Graphic control extension --------------------------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* Frame) : TGIFExtension(Frame)
{
    // Only the first graphic control extension made for a frame is linked; later ones exist in the
    // frame's list but are not its GraphicControlExtension.
    if (Frame && !Frame->GraphicControlExtension)
        Frame->GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    TGIFSubImage* F = Frame();
    if (!F)
        return;
    if (GetTransparent())
        F->Transparent = false;
    if (F->GraphicControlExtension == this)
        F->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& Stream)
{
    TGIFExtension::SaveToStream(Stream);
    // DelayTime is stored little-endian: 300 (0x012C) is written as 0x2C, 0x01.
    const uint8_t B[6] = {FRec.BlockSize, FRec.PackedFields, static_cast<uint8_t>(FRec.DelayTime),
                          static_cast<uint8_t>(FRec.DelayTime >> 8), FRec.TransparentColorIndex, FRec.Terminator};
    Stream.WriteBuffer(B, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& Stream)
{
    TGIFExtension::LoadFromStream(Stream);
    // B is prefilled with the current fields so that a short read keeps the old values for the
    // bytes not read instead of leaving them undefined; with 3 bytes read, the delay's high byte
    // stays as it was.
    uint8_t B[6] = {FRec.BlockSize, FRec.PackedFields, static_cast<uint8_t>(FRec.DelayTime),
                    static_cast<uint8_t>(FRec.DelayTime >> 8), FRec.TransparentColorIndex, FRec.Terminator};
    const int64_t Got = Stream.Read(B, 6);
    FRec.BlockSize = B[0];
    FRec.PackedFields = B[1];
    FRec.DelayTime = static_cast<uint16_t>(B[2] | (B[3] << 8));
    FRec.TransparentColorIndex = B[4];
    FRec.Terminator = B[5];
    // A cut-short block warns and does not touch the frame's transparent flag.
    if (Got < 6) {
        Warning(gsWarning, sOutOfData);
        return;
    }
    if (GetTransparent() && Frame())
        Frame()->Transparent = true;
}

void TGIFGraphicControlExtension::SetTransparent(bool Value)
{
    FRec.PackedFields = static_cast<uint8_t>(Value ? FRec.PackedFields | 0x01 : FRec.PackedFields & ~0x01);
    if (TGIFSubImage* F = Frame())
        F->Transparent = Value;
}

void TGIFGraphicControlExtension::SetDisposal(int Value)
{
    // Disposal occupies bits 2-4; Value is cut to 3 bits. Value 2 with PackedFields 0x1D gives
    // (0x1D & ~0x1C) | 0x08 = 0x09.
    FRec.PackedFields = static_cast<uint8_t>((FRec.PackedFields & ~0x1C) | ((Value & 0x07) << 2));
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int Value)
{
    // Only the low byte is kept: 300 becomes 44.
    const uint8_t Index = static_cast<uint8_t>(Value & 0xFF);
    TGIFSubImage* F = Frame();
    if (F) {
        const TGIFColorMap& Map = F->ActiveColorMap();
        // The range is checked only against a non-empty map; with 16 colours, index 20 warns and
        // stores 0.
        if (Map.Count() > 0 && Index >= Map.Count()) {
            Warning(gsWarning, sBadColorIndex);
            FRec.TransparentColorIndex = 0;
            return;
        }
    }
    FRec.TransparentColorIndex = Index;
}

TColor TGIFGraphicControlExtension::GetTransparentColor()
{
    TGIFSubImage* F = Frame();
    if (!F)
        GIFError(sEmptyColorMap);
    // GIFError above reports a missing frame; otherwise the colour comes from the frame's active
    // map.
    return F->ActiveColorMap().GetColor(FRec.TransparentColorIndex);
}

// ---- Plain text and comment -----------------------------------------------------------------------

TGIFTextExtension::TGIFTextExtension(TGIFSubImage* Frame) : TGIFExtension(Frame)
{
    // Sets the block size byte of the plain text header; the other 12 bytes start at zero.
    Header[0] = 12;
}

void TGIFTextExtension::SaveToStream(TStream& Stream)
{
    TGIFExtension::SaveToStream(Stream);
    Stream.WriteBuffer(Header.data(), static_cast<int64_t>(Header.size()));
    WriteSubBlockStrings(Stream, Text);
}

void TGIFTextExtension::LoadFromStream(TStream& Stream)
{
    TGIFExtension::LoadFromStream(Stream);
    // The 13 header bytes are taken as read; the block size byte is not checked.
    ReadExact(Stream, Header.data(), static_cast<int64_t>(Header.size()));
    ReadSubBlockStrings(Stream, Text);
}

void TGIFCommentExtension::SaveToStream(TStream& Stream)
{
    TGIFExtension::SaveToStream(Stream);
    WriteSubBlockStrings(Stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& Stream)
{
    TGIFExtension::LoadFromStream(Stream);
    ReadSubBlockStrings(Stream, Text);
}

// ---- Application extensions -----------------------------------------------------------------------

TGIFExtensionClass TGIFApplicationExtension::FindSubExtension(TStream& Stream)
{
    // A complete identifier of 11 bytes names its registered class (an unregistered one is kept
    // raw); a complete one of 10 bytes is kept raw; a block of 10 bytes cut short names no class at
    // all. Any other size, or 11 cut short, is left to this class, which the frame's extension list
    // reads as a raw block (or refuses when its size is too small).
    const int64_t Start = Stream.Position();
    uint8_t Size;
    if (!TryReadByte(Stream, Size))
        return nullptr;
    // Kept when the size is neither 10 nor 11, or when an 11-byte identifier is cut short.
    TGIFExtensionClass Result = &ClassInfo;
    TGIFApplicationRec Identifier{};
    if (Size == 10) {
        Result = Stream.Read(Identifier.data(), 10) == 10 ? &TGIFUnknownAppExtension::ClassInfo : nullptr;
    } else if (Size == 11 && Stream.Read(Identifier.data(), 11) == 11) {
        const TGIFExtensionClass Registered = FindAppExtensionClass(Identifier);
        Result = Registered ? Registered : &TGIFUnknownAppExtension::ClassInfo;
    }
    // Restores the position so FindExtension's next pass and the final reader start from the size
    // byte.
    Stream.SetPosition(Start);
    return Result;
}

void TGIFApplicationExtension::SaveToStream(TStream& Stream)
{
    TGIFExtension::SaveToStream(Stream);
    // The size byte is always 11, so a block read with size 10 is written back with a zero 11th
    // byte, and bytes skipped beyond 11 are not written.
    WriteByte(Stream, static_cast<uint8_t>(Identifier.size()));
    Stream.WriteBuffer(Identifier.data(), static_cast<int64_t>(Identifier.size()));
    SaveData(Stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& Stream)
{
    TGIFExtension::LoadFromStream(Stream);
    uint8_t Size;
    ReadExact(Stream, &Size, 1);
    if (Size < 10)
        GIFError(sBadApplicationSize);
    Identifier = {};
    if (Size == 10) {
        ReadExact(Stream, Identifier.data(), 10);
    } else {
        ReadExact(Stream, Identifier.data(), 11);
        uint8_t Skipped[255];
        // Size is at most 255, so Size - 11 is at most 244 and fits Skipped; size 11 reads nothing
        // here.
        ReadExact(Stream, Skipped, Size - 11);
    }
    LoadData(Stream);
}

void TGIFBlock::SaveToStream(TStream& Stream) const
{
    // The sub-block size byte comes from Data.size(), which fits a byte only up to 255.
    WriteByte(Stream, static_cast<uint8_t>(Data.size()));
    Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

void TGIFBlock::LoadFromStream(TStream& Stream)
{
    // Data was sized by the constructor from the size byte that LoadData read, so this reads
    // exactly that many bytes.
    ReadExact(Stream, Data.data(), static_cast<int64_t>(Data.size()));
}

void TGIFUnknownAppExtension::SaveData(TStream& Stream)
{
    for (const auto& Block : Blocks)
        Block->SaveToStream(Stream);
    // A zero-length sub-block terminates the data.
    WriteByte(Stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& Stream)
{
    Blocks.clear();
    uint8_t Size;
    // Stops at the zero terminator or at the end of the stream, so a missing terminator is
    // tolerated.
    while (TryReadByte(Stream, Size) && Size != 0) {
        auto Block = std::make_unique<TGIFBlock>(Size);
        Block->LoadFromStream(Stream);
        Blocks.push_back(std::move(Block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* Frame) : TGIFApplicationExtension(Frame)
{
    // Default for newly created loop extensions; LoadFromStream replaces it with the identifier
    // read.
    Identifier = MakeIdentifier("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& Stream)
{
    // Sub-block of size 3: id 1, then Loops little-endian; Loops 0 gives 03 01 00 00.
    const uint8_t LoopBlock[4] = {3, 1, static_cast<uint8_t>(Loops), static_cast<uint8_t>(Loops >> 8)};
    Stream.WriteBuffer(LoopBlock, 4);
    // The buffer sub-block (size 5, id 2, 32-bit little-endian) is written only when BufferSize is
    // set.
    if (BufferSize != 0) {
        const uint8_t BufferBlock[6] = {5,
                                        2,
                                        static_cast<uint8_t>(BufferSize),
                                        static_cast<uint8_t>(BufferSize >> 8),
                                        static_cast<uint8_t>(BufferSize >> 16),
                                        static_cast<uint8_t>(BufferSize >> 24)};
        Stream.WriteBuffer(BufferBlock, 6);
    }
    WriteByte(Stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& Stream)
{
    // N is the sub-block size, and the low 3 bits of its first byte select its kind; Rest counts
    // the bytes left after that id byte.
    int N = ReadByte(Stream);
    while (N != 0) {
        const uint8_t Id = ReadByte(Stream);
        int Rest = N - 1;
        if ((Id & 0x07) == 1) {
            // A loop sub-block needs at least 2 data bytes; N = 1 with id 1 is an error.
            if (Rest < 2)
                GIFError(sInvalidData);
            uint8_t B[2];
            ReadExact(Stream, B, 2);
            Loops = static_cast<uint16_t>(B[0] | (B[1] << 8));
            // N = 3 leaves nothing to skip; N = 5 leaves 2 trailing bytes, skipped below.
            Rest = N - 3;
        } else if ((Id & 0x07) == 2) {
            if (Rest < 4)
                GIFError(sInvalidData);
            uint8_t B[4];
            ReadExact(Stream, B, 4);
            BufferSize = uint32_t(B[0]) | (uint32_t(B[1]) << 8) | (uint32_t(B[2]) << 16) | (uint32_t(B[3]) << 24);
            Rest = N - 5;
        }
        // Skips extra bytes and all bytes of sub-blocks with other ids.
        if (Rest > 0)
            Stream.Seek(Rest, soCurrent);
        // Continues until a zero size byte ends the sub-blocks.
        N = ReadByte(Stream);
    }
}
