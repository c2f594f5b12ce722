#pragma once
// The main window over the desktop's clipboard, emptied first, with the program's clipboard object.
#include "shell/CVClipbrd.h"
#include "shell/FrameFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

class ClipboardFrameFixture : public FrameFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FrameFixture::SetUp());
        QGuiApplication::clipboard()->clear();
        InitCVClipboard();
    }
    void TearDown() override
    {
        FrameFixture::TearDown();
        DoneCVClipboard();
    }
};
