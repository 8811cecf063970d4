// Encoding movie frames at 640 x 480: each captured BGRA frame turned into
// I420 and written into an AVI file (as the encoder thread does), against
// copying the same frames from one buffer into another. Goal: encoding
// takes at most 16 times as long as copying (a plain copy of a frame of
// that size runs at thousands a second, so encoding keeps up with
// recording at hundreds of frames a second).
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "movieavi.h"

namespace
{
    const uint W = 640, H = 480, FRAMES = 48;

    std::vector<std::vector<uchar>> makeframes()
    {
        std::vector<std::vector<uchar>> frames;
        uint seed = 7;
        for(uint f = 0; f < FRAMES; f++)
        {
            std::vector<uchar> px(W * H * 4);
            for(size_t i = 0; i < px.size(); i++) px[i] = uchar((seed = seed * 1103515245 + 12345) >> 24);
            frames.push_back(px);
        }
        return frames;
    }
}

int main()
{
    char dir[] = "/tmp/korvex-moviebench-XXXXXX";
    std::string home = mkdtemp(dir);
    sethomedir(home.c_str());
    std::vector<std::vector<uchar>> frames = makeframes();
    std::vector<uchar> copy(W * H * 4);
    benchratio::report report;
    int reps = benchratio::repetitions(5);
    double ratio = report.compare("movie_encode_640x480", reps,
        [&] {
            for(const std::vector<uchar> &f : frames) memcpy(copy.data(), f.data(), f.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            aviwriter w("bench.avi", W, H, 24, false);
            if(!w.open()) abort();
            for(uint i = 0; i < FRAMES; i++) if(!w.writevideoframe(frames[i].data(), W, H, VID_RGB, i)) abort();
            if(!w.close()) abort();
        },
        16);
    double copyfps = 0;
    {
        double s = benchratio::seconds([&] {
            for(const std::vector<uchar> &f : frames) memcpy(copy.data(), f.data(), f.size());
            benchmark::DoNotOptimize(copy.data());
        });
        copyfps = FRAMES / s;
    }
    printf("copying: %.0f frames a second; encoding: about %.0f frames a second\n", copyfps, copyfps / ratio);
    std::string cmd = "rm -rf '" + home + "'";
    if(system(cmd.c_str())) {}
    report.finish();
    return 0;
}
