// Which way the window's picture takes to the screen: an SDL renderer on the
// graphics processor, or the CPU scaler into the window's own surface.
#pragma once

struct SDL_Window;
struct SDL_Renderer;

namespace kobrix {

// False when the window's display can only have GL rasterised on the CPU
// (an X server without direct rendering, no render node, software GL asked
// for): then an accelerated renderer is not even tried, which would load a
// rasteriser of some 70 MB and take a tenth of a second to start.
bool GraphicsProcessorMayDraw(SDL_Window* window);

// Whether the renderer rasterises on the CPU: SDL's own software renderer, or
// GL on one of Mesa's software drivers.
bool RendersInSoftware(SDL_Renderer* renderer);

}  // namespace kobrix
