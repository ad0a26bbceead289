// Writes what the X server shows of a window as a PNG file: kz_grab_window <window id> <file.png>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Copies the window's pixels into client memory, repacks them as RGB bytes and closes the display
// before encoding, so the PNG stage needs only rgb, w and h. Exit code 2 means a wrong argument
// count, 1 a failed step.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: kz_grab_window <window id> <file.png>\n");
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 1;

    // Base 0 takes hex or decimal: 0x1a and 26 name the same window.
    const auto window = (Window) std::strtoul (argv[1], nullptr, 0);
    XWindowAttributes attributes;
    if (XGetWindowAttributes (display, window, &attributes) == 0)
        return 1;

    const auto w = attributes.width, h = attributes.height;
    auto* shot = XGetImage (display, window, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (shot == nullptr)
        return 1;

    std::vector<unsigned char> rgb ((size_t) w * (size_t) h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto p = XGetPixel (shot, x, y);
            // Rows have no padding: with w = 100, pixel (2, 1) starts at byte (100 + 2) * 3 = 306.
            auto* out = &rgb[((size_t) y * (size_t) w + (size_t) x) * 3];
            // Expects red in bits 16 to 23: 0x336699 becomes 0x33, 0x66, 0x99.
            out[0] = (unsigned char) ((p >> 16) & 0xff);
            out[1] = (unsigned char) ((p >> 8) & 0xff);
            out[2] = (unsigned char) (p & 0xff);
        }
    XDestroyImage (shot);
    XCloseDisplay (display);

    auto* file = std::fopen (argv[2], "wb");
    if (file == nullptr)
        return 1;

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png_create_info_struct (png);
    // libpng reports errors by jumping back here, so this must precede the write calls below.
    if (setjmp (png_jmpbuf (png)))
    {
        std::fclose (file);
        return 1;
    }
    png_init_io (png, file);
    png_set_IHDR (png, info, (png_uint_32) w, (png_uint_32) h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    for (int y = 0; y < h; ++y)
        png_write_row (png, &rgb[(size_t) y * (size_t) w * 3]);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    std::fclose (file);
    return 0;
}
