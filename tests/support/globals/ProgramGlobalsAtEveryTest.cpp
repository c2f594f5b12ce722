// Linked into the test programs over the shared globals: before every test the tool state and the
// spraying's random stream are back at the program's start values, and the caption metrics, once
// read, are those of the run's style again (a test may have changed the style and left it to the
// run's resets to put back).
#include "TestIsolation.h"

#include "globals/CVGlobal.h"
#include "globals/CVToolVars.h"
#include "image/EffectsBitmap.h"

namespace {

const bool Installed = (AtEveryTestStart([] {
                            ResetToolState();
                            ProgramRandom().SetSeed(0);
                            if (ExtraBtnImage)
                                ReadCaptionMetrics();
                        }),
                        true);

} // namespace
