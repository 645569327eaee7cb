/* Prints a window's bounding or input shape, as the X server holds it, in a
 * canonical form: one line per band of equal window rows,
 *   "y0-y1: x0-x1 x2-x3 ..."   (half-open ranges, window pixels)
 * or "empty" when no pixel is in the shape.
 * Usage: shapeprobe WINDOW_ID bounding|input */
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s WINDOW_ID bounding|input\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    int ev, er;
    if (!XShapeQueryExtension(d, &ev, &er)) {
        fprintf(stderr, "no Shape extension\n");
        return 2;
    }
    Window win = (Window)strtoul(argv[1], NULL, 0);
    int kind = strcmp(argv[2], "input") == 0 ? ShapeInput : ShapeBounding;

    Window root;
    int gx, gy;
    unsigned int w, h, border, depth;
    if (!XGetGeometry(d, win, &root, &gx, &gy, &w, &h, &border, &depth)) return 2;

    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, win, kind, &count, &ordering);

    /* Paint the rectangles into a mask of the window, then describe it. */
    unsigned char* mask = calloc((size_t)w * h, 1);
    for (int i = 0; i < count; i++)
        for (int y = rects[i].y; y < rects[i].y + (int)rects[i].height; y++)
            for (int x = rects[i].x; x < rects[i].x + (int)rects[i].width; x++)
                if (x >= 0 && y >= 0 && x < (int)w && y < (int)h) mask[(size_t)y * w + x] = 1;

    char *line = malloc((size_t)w * 24 + 2), *prev = malloc((size_t)w * 24 + 2);
    prev[0] = 0;
    int band_start = 0, any = 0;
    for (unsigned int y = 0; y <= h; y++) {
        line[0] = 0;
        if (y < h) {
            char* p = line;
            for (unsigned int x = 0; x < w;) {
                while (x < w && !mask[(size_t)y * w + x]) x++;
                if (x >= w) break;
                unsigned int s = x;
                while (x < w && mask[(size_t)y * w + x]) x++;
                p += sprintf(p, " %u-%u", s, x);
            }
        }
        if (y == h || strcmp(line, prev) != 0) {
            if (y > 0 && prev[0]) {
                printf("%d-%u:%s\n", band_start, y, prev);
                any = 1;
            }
            strcpy(prev, line);
            band_start = (int)y;
        }
    }
    if (!any) printf("empty\n");
    if (rects) XFree(rects);
    free(mask);
    free(line);
    free(prev);
    XCloseDisplay(d);
    return 0;
}
