#include "shell/CVClipbrdSelection.h"
#include "shell/CVClipbrd.h"

void TCVSelectionClipboard::CopyBitmap(const TBitmap& Bitmap, TColor Tag)
{
    FClipboard.CopyBitmap(&Bitmap, Tag);
}

void TCVSelectionClipboard::ShareBitmap(const std::shared_ptr<TBitmap>& Bitmap, TColor Tag)
{
    FClipboard.ShareBitmap(Bitmap, Tag);
}

bool TCVSelectionClipboard::HasPicture() const
{
    return FClipboard.HasPicture();
}

void TCVSelectionClipboard::PasteBitmap(TBitmap& Bitmap, TColor& Tag) const
{
    // Into a picture: another program's picture lets the picture show where it is fully transparent.
    FClipboard.PasteBitmap(&Bitmap, Tag, true);
}
