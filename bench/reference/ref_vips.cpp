// Times one libvips operation inside this process, the picture already decoded into memory:
// "ref_vips OPERATION INPUT [OUTPUT] [ARGUMENTS...]" prints the milliseconds of one run.
// The input is read and made resident (vips_image_copy_memory) before the clock starts; the result is
// computed into memory (or written to OUTPUT for the savers) inside the time, as Canvello's
// benchmarks make their result. VIPS_CONCURRENCY sets the threads.
#include "PixelBuffer.h"

#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Prints the step that failed with the text libvips has gathered, then ends the process with
// status 1; being noreturn lets callers go on as if the failing pointer were valid.
[[noreturn]] void Fail(const char* What)
{
    std::fprintf(stderr, "ref_vips: %s: %s\n", What, vips_error_buffer());
    std::exit(1);
}

// Takes over the caller's reference: the pixels are copied into memory and the source image is
// released, so the caller must use only the returned image afterwards.
VipsImage* Resident(VipsImage* Image)
{
    VipsImage* Memory = vips_image_copy_memory(Image);
    if (!Memory)
        Fail("copy to memory");
    g_object_unref(Image);
    return Memory;
}

// Numeric argument Index of the operation's arguments; a missing one ends the process with status
// 2, and text atof cannot read becomes 0.
double Arg(const std::vector<std::string>& Args, size_t Index)
{
    if (Index >= Args.size()) {
        std::fprintf(stderr, "ref_vips: missing argument %zu\n", Index);
        std::exit(2);
    }
    return std::atof(Args[Index].c_str());
}

// An operation making Out from In; 0 when it worked (vips's convention).
using Operation = std::function<int(VipsImage* In, VipsImage** Out, const std::vector<std::string>& Args)>;

// Built once on first use; each entry reads its own arguments from the list after INPUT, so for
// these operations A[0] is argv[3].
const std::map<std::string, Operation>& Operations()
{
    static const std::map<std::string, Operation> Ops = {
        {"gaussblur", [](VipsImage* In, VipsImage** Out, const auto& A) {
             return vips_gaussblur(In, Out, Arg(A, 0), "min_ampl", Arg(A, 1), nullptr);
         }},
        {"resize", [](VipsImage* In, VipsImage** Out, const auto& A) {
             return vips_resize(In, Out, Arg(A, 0), "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
         }},
        {"subsample", [](VipsImage* In, VipsImage** Out, const auto& A) {
             // The one argument is both the horizontal and the vertical factor, so "subsample 4"
             // keeps every fourth pixel of every fourth row.
             return vips_subsample(In, Out, int(Arg(A, 0)), int(Arg(A, 0)), nullptr);
         }},
        {"rotate", [](VipsImage* In, VipsImage** Out, const auto& A) {
             double Red[3] = {255, 0, 0};
             // The red background is released right after the call, whatever its result; the
             // nearest interpolator is a static object and is not released here.
             VipsArrayDouble* Background = vips_array_double_new(Red, 3);
             VipsInterpolate* Nearest = vips_interpolate_nearest_static();
             const int R = vips_similarity(In, Out, "angle", Arg(A, 0), "interpolate", Nearest, "background",
                                           Background, nullptr);
             vips_area_unref(VIPS_AREA(Background));
             return R;
         }},
        {"bandmean", [](VipsImage* In, VipsImage** Out, const auto&) { return vips_bandmean(In, Out, nullptr); }},
        {"invert", [](VipsImage* In, VipsImage** Out, const auto&) { return vips_invert(In, Out, nullptr); }},
        {"maplut-add", [](VipsImage* In, VipsImage** Out, const auto& A) {
             // A 256-entry lookup table adding A[0] with saturation, applied to every band.
             unsigned char Table[256];
             // Example with A[0] = 20: entry 100 becomes 120, and entry 240 would be 260 but is
             // held at 255.
             for (int I = 0; I < 256; ++I)
                 Table[I] = static_cast<unsigned char>(std::min(255.0, I + Arg(A, 0)));
             VipsImage* Lut = vips_image_new_from_memory_copy(Table, sizeof Table, 256, 1, 1, VIPS_FORMAT_UCHAR);
             const int R = vips_maplut(In, Out, Lut, nullptr);
             // Only this function's reference to the table is dropped; the result was made before
             // it.
             g_object_unref(Lut);
             return R;
         }},
        {"gamma", [](VipsImage* In, VipsImage** Out, const auto& A) {
             return vips_gamma(In, Out, "exponent", Arg(A, 0), nullptr);
         }},
        {"flip-h", [](VipsImage* In, VipsImage** Out, const auto&) {
             return vips_flip(In, Out, VIPS_DIRECTION_HORIZONTAL, nullptr);
         }},
        {"flip-v", [](VipsImage* In, VipsImage** Out, const auto&) {
             return vips_flip(In, Out, VIPS_DIRECTION_VERTICAL, nullptr);
         }},
        {"shrink", [](VipsImage* In, VipsImage** Out, const auto& A) {
             // Two arguments: the horizontal and then the vertical shrink factor.
             return vips_shrink(In, Out, Arg(A, 0), Arg(A, 1), nullptr);
         }},
    };
    return Ops;
}

std::vector<char> FileBytes(const char* Path)
{
    std::vector<char> Bytes;
    if (FILE* F = std::fopen(Path, "rb")) {
        char Block[1 << 16];
        // Reads in 64 KiB blocks until fread returns nothing, whether at the end or on an error.
        for (size_t N; (N = std::fread(Block, 1, sizeof Block, F)) > 0;)
            Bytes.insert(Bytes.end(), Block, Block + N);
        std::fclose(F);
    }
    // A missing file and an empty one both end here, since neither yields any bytes.
    if (Bytes.empty())
        Fail("read");
    return Bytes;
}

double MillisecondsSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

} // namespace

int main(int Argc, char** Argv)
{
    // VIPS_INIT returns non-zero when libvips cannot start, and nothing else works after that.
    if (VIPS_INIT(Argv[0]))
        Fail("start");
    if (Argc < 3) {
        std::fprintf(stderr, "usage: ref_vips OPERATION INPUT [OUTPUT] [ARGUMENTS...]\n");
        return 2;
    }
    const std::string Op = Argv[1];
    const char* Input = Argv[2];
    // Everything after INPUT: the output path for the savers, the numeric arguments for the other
    // operations.
    std::vector<std::string> Rest(Argv + 3, Argv + Argc);
    double Took = 0;

    if (Op == "jpegload" || Op == "jpegload-shrink8") {
        // Reading and decoding the file is the work here: timed from the open to the pixels in memory.
        WarmFreshMemory();
        const auto Start = std::chrono::steady_clock::now();
        // Sequential access streams the plain decode; shrink 8 lets the JPEG decoder produce an
        // eighth-size image directly.
        VipsImage* Image = Op == "jpegload" ? vips_image_new_from_file(Input, "access", VIPS_ACCESS_SEQUENTIAL, nullptr)
                                            : vips_image_new_from_file(Input, "shrink", 8, nullptr);
        if (!Image)
            Fail("open");
        // The copy to memory forces the decode, so the time covers the whole load and not just
        // reading the header.
        Image = Resident(Image);
        Took = MillisecondsSince(Start);
        g_object_unref(Image);
    } else if (Op == "pngload-white") {
        // A PNG already in memory (as a clipboard's bytes are) decoded to 8-bit RGB, a picture with
        // transparency laid on white: timed from the bytes to the pixels in memory.
        const std::vector<char> Bytes = FileBytes(Input);
        // Called before the clock starts, as in every timed branch, so its cost stays outside the
        // measurement.
        WarmFreshMemory();
        const auto Start = std::chrono::steady_clock::now();
        VipsImage* Image = vips_image_new_from_buffer(Bytes.data(), Bytes.size(), "", "access",
                                                      VIPS_ACCESS_SEQUENTIAL, nullptr);
        if (!Image)
            Fail("open");
        if (vips_image_hasalpha(Image)) {
            double White[3] = {255, 255, 255};
            VipsArrayDouble* Background = vips_array_double_new(White, 3);
            VipsImage* Flat = nullptr;
            // The result is checked only after the background and the source are released, so both
            // are freed even when flattening fails.
            const int R = vips_flatten(Image, &Flat, "background", Background, nullptr);
            vips_area_unref(VIPS_AREA(Background));
            g_object_unref(Image);
            if (R)
                Fail("flatten");
            Image = Flat;
        }
        VipsImage* Bytes8 = nullptr;
        // Pictures with 16-bit channels become 8-bit here, so every input ends as 8-bit pixels.
        if (vips_cast_uchar(Image, &Bytes8, nullptr))
            Fail("cast");
        g_object_unref(Image);
        Image = Resident(Bytes8);
        Took = MillisecondsSince(Start);
        g_object_unref(Image);
    } else if (Op == "thumbnail") {
        WarmFreshMemory();
        const auto Start = std::chrono::steady_clock::now();
        VipsImage* Image = nullptr;
        // Rest[0] is the target width and Rest[1] the target height; the file is opened inside the
        // time.
        if (vips_thumbnail(Input, &Image, int(Arg(Rest, 0)), "height", int(Arg(Rest, 1)), nullptr))
            Fail("thumbnail");
        Image = Resident(Image);
        Took = MillisecondsSince(Start);
        g_object_unref(Image);
    } else {
        VipsImage* In = vips_image_new_from_file(Input, nullptr);
        if (!In)
            Fail("open");
        // Load and decode happen before any clock starts, so the savers and filters are timed on
        // pixels already in memory.
        In = Resident(In);
        if (Op == "jpegsave" || Op == "gifsave" || Op == "tiffsave" || Op == "pngsave") {
            if (Rest.empty()) {
                std::fprintf(stderr, "ref_vips: %s needs an output\n", Op.c_str());
                return 2;
            }
            // For the savers Rest[0] is the output path, and any further arguments are ignored.
            const char* Output = Rest[0].c_str();
            WarmFreshMemory();
            const auto Start = std::chrono::steady_clock::now();
            int R = 0;
            if (Op == "jpegsave")
                R = vips_jpegsave(In, Output, "Q", 90, "subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON, nullptr);
            else if (Op == "pngsave")
                R = vips_pngsave(In, Output, "compression", 1, nullptr);
            else if (Op == "gifsave")
                R = vips_gifsave(In, Output, nullptr);
            else
                R = vips_tiffsave(In, Output, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, "level", 6,
                                  "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_NONE, nullptr);
            // Taken before the result is checked, so a failed save still stops the clock at the
            // same point before Fail ends the process.
            Took = MillisecondsSince(Start);
            if (R)
                Fail("save");
        } else if (Op == "draw_flood") {
            // In place on the resident copy, as Canvello fills its own pixels.
            WarmFreshMemory();
            const auto Start = std::chrono::steady_clock::now();
            double Red[3] = {255, 0, 0};
            // Fills from the top-left pixel into the resident copy itself; no new image is made,
            // so nothing needs to be made resident or released.
            if (vips_draw_flood(In, Red, 3, 0, 0, nullptr))
                Fail("draw_flood");
            Took = MillisecondsSince(Start);
        } else {
            const auto It = Operations().find(Op);
            if (It == Operations().end()) {
                std::fprintf(stderr, "ref_vips: unknown operation %s\n", Op.c_str());
                return 2;
            }
            WarmFreshMemory();
            const auto Start = std::chrono::steady_clock::now();
            VipsImage* Out = nullptr;
            if (It->second(In, &Out, Rest))
                Fail(Op.c_str());
            // libvips builds results lazily, so this copy is what actually computes the pixels
            // inside the time.
            Out = Resident(Out);
            Took = MillisecondsSince(Start);
            g_object_unref(Out);
        }
        g_object_unref(In);
    }
    // Only the milliseconds go to standard output, with three decimals, for a script to read;
    // errors go to standard error.
    std::printf("%.3f\n", Took);
    vips_shutdown();
    return 0;
}
