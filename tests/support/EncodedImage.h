#pragma once
// A picture in the bytes of a format Qt writes, as another program offers it on the clipboard.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

inline QByteArray Encoded(const QImage& Image, const char* Format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(Image.save(&buffer, Format)) << Format;
    return bytes;
}
