// The choice of software drawing: which renderers are rasterisers on the CPU, and the
// engine flags it adds to the user's.
#include "framework/software_drawing.h"

#include <gtest/gtest.h>

namespace velmora::fw {
namespace {

TEST(SoftwareDrawing, RasterisersOnTheCpuAreToldFromGpus) {
  struct Case {
    const char* renderer;
    bool software;
  };
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{"softpipe", true},
           Case{"Google SwiftShader", true},
           Case{"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
           Case{"Software Rasterizer", true},
           // Windows without a GPU driver: Direct3D's WARP, alone and through ANGLE, and
           // the system's OpenGL 1.1.
           Case{"Microsoft Basic Render Driver", true},
           Case{"ANGLE (Microsoft, Microsoft Basic Render Driver Direct3D11 vs_5_0 ps_5_0, D3D11)", true},
           Case{"GDI Generic", true},
           Case{"ANGLE (NVIDIA, NVIDIA GeForce GTX 1060 6GB Direct3D11 vs_5_0 ps_5_0, D3D11)", false},
           Case{"ANGLE (Intel, Intel(R) UHD Graphics 620 Direct3D11 vs_5_0 ps_5_0, D3D11-27.20.100.8681)", false},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
           Case{"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
           Case{"", false},
       }) {
    EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
  }
}

TEST(SoftwareDrawing, FlagsAreAddedOnceAndTheUsersStay) {
  const std::initializer_list<std::string_view> added = {"--disable-gpu-compositing",
                                                         "--enable-webgl-software-rendering"};
  struct Case {
    const char* given;
    const char* expected;
  };
  for (const Case& c : {
           Case{"", "--disable-gpu-compositing --enable-webgl-software-rendering"},
           Case{"--ignore-gpu-blocklist --disable-background-networking",
                "--ignore-gpu-blocklist --disable-background-networking --disable-gpu-compositing "
                "--enable-webgl-software-rendering"},
           // Already there, alone or with a value: not again.
           Case{"--enable-webgl-software-rendering --disable-gpu-compositing",
                "--enable-webgl-software-rendering --disable-gpu-compositing"},
           Case{"--disable-gpu-compositing=1", "--disable-gpu-compositing=1 --enable-webgl-software-rendering"},
           // A flag that only begins like one of them is another flag.
           Case{"--disable-gpu", "--disable-gpu --disable-gpu-compositing --enable-webgl-software-rendering"},
           Case{"--disable-gpu-compositing-x ",
                "--disable-gpu-compositing-x --disable-gpu-compositing --enable-webgl-software-rendering"},
       }) {
    EXPECT_EQ(with_engine_flags(c.given, added), c.expected) << c.given;
  }
}

TEST(SoftwareDrawing, WithoutAGpuTheEngineComposesInSoftwareOnOneRasterThreadUnlessTheUserSaidOtherwise) {
  struct Case {
    const char* given;
    const char* expected;
  };
  for (const Case& c : {
           Case{"", "--disable-gpu-compositing --enable-webgl-software-rendering --num-raster-threads=1"},
           Case{"--ignore-gpu-blocklist",
                "--ignore-gpu-blocklist --disable-gpu-compositing --enable-webgl-software-rendering "
                "--num-raster-threads=1"},
           // The user's own count, whatever it is, and not ours after it (the last would win).
           Case{"--num-raster-threads=4",
                "--num-raster-threads=4 --disable-gpu-compositing --enable-webgl-software-rendering"},
           Case{"--num-raster-threads-x=4",
                "--num-raster-threads-x=4 --disable-gpu-compositing --enable-webgl-software-rendering "
                "--num-raster-threads=1"},
       }) {
    EXPECT_EQ(with_software_drawing_flags(c.given), c.expected) << c.given;
  }
}

}  // namespace
}  // namespace velmora::fw
