// The PNG writer: encodes into memory with libpng (any libpng failure comes
// back through its error callback, never as a crash), then writes the bytes
// with PlatWriteFileAtomic.
#include "platform/png.h"
#include "platform/files.h"

#include <png.h>
#include <errno.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The encoded file, grown as libpng writes. The frame of the plot compresses
// to a few kilobytes; this is the only allocation and it is freed at once.
struct PngBuffer {
    unsigned char* Data;
    size_t Length, Capacity;
    int Failed;
};

static void AppendBytes(png_structp png, png_bytep bytes, png_size_t count) {
    PngBuffer* b = (PngBuffer*)png_get_io_ptr(png);
    if (b->Failed) return;
    if (b->Length + count > b->Capacity) {
        size_t capacity = b->Capacity ? b->Capacity : 65536;
        while (capacity < b->Length + count) capacity *= 2;
        unsigned char* grown = (unsigned char*)realloc(b->Data, capacity);
        if (!grown) {
            b->Failed = 1;
            png_error(png, "out of memory");
        }
        b->Data = grown;
        b->Capacity = capacity;
    }
    memcpy(b->Data + b->Length, bytes, count);
    b->Length += count;
}

static void FlushNothing(png_structp) {}

// Keeps libpng's message for the caller, then returns to the setjmp.
static char PngError[128];
static void OnError(png_structp png, png_const_charp text) {
    snprintf(PngError, sizeof PngError, "%s", text ? text : "PNG error");
    png_longjmp(png, 1);
}
static void OnWarning(png_structp, png_const_charp) {}

// The encoding into b; 1 on success.
static int Encode(PngBuffer* b, const uint8_t* pixels, int width, int height,
                  const uint8_t (*palette)[3], int colours) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, b, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color entries[256];
    for (int i = 0; i < colours; i++) entries[i] = png_color{palette[i][0], palette[i][1], palette[i][2]};
    png_set_PLTE(png, info, entries, colours);
    png_write_info(png, info);
    for (int y = 0; y < height; y++) png_write_row(png, (png_const_bytep)(pixels + (size_t)y * width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

int PlatWritePng(const char* path, const uint8_t* pixels, int width, int height,
                 const uint8_t (*palette)[3], int colours, char* message, int size) {
    if (width <= 0 || height <= 0 || colours < 1 || colours > 256) {
        snprintf(message, size, "no image");
        return 0;
    }
    for (long i = 0; i < (long)width * height; i++)
        if (pixels[i] >= colours) {
            snprintf(message, size, "colour outside the palette");
            return 0;
        }
    PngBuffer b = {nullptr, 0, 0, 0};
    PngError[0] = 0;
    int ok = Encode(&b, pixels, width, height, palette, colours);
    if (!ok) {
        snprintf(message, size, "%s", PngError[0] ? PngError : "PNG error");
        free(b.Data);
        return 0;
    }
    if (b.Length > 0x7FFFFFFF || !PlatWriteFileAtomic(path, b.Data, (int)b.Length, 0644)) {
        int err = b.Length > 0x7FFFFFFF ? EFBIG : errno;
        snprintf(message, size, "%s", PlatErrorText(err));
        free(b.Data);
        return 0;
    }
    free(b.Data);
    return 1;
}
