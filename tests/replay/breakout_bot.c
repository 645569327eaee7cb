/* Plays examples/breakout in a live window, for making a recorded
 * play-through: starts a game with a click, clears level 1 by reading the
 * ball from the window and steering the pointer (the paddle follows it),
 * launches level 2, then keeps the paddle away from the ball until a life is
 * lost. It ends (status 0) about 1.5 s after the loss, printing "lives N"
 * (the lives left), and leaves closing the game to its caller. Status 1 when
 * a goal was not reached in time, or a caught heart made up for the loss.
 *
 * usage: breakout_bot WINDOW_ID
 * The window must show the 128 x 128 screen at scale 4 (512 x 512 pixels).
 * Clicks go through xdotool, at the pointer. Progress goes to stderr. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define SCALE 4
#define SIZE 128

/* The game's geometry, in screen pixels. */
#define FIELD_L 3
#define FIELD_R 124
#define PADDLE_Y 116
#define PADDLE_W 24
#define BALL_LO (FIELD_L + 2)   /* the ball's centre stays within these */
#define BALL_HI (FIELD_R - 1)
#define CONTACT_Y (PADDLE_Y - 2) /* the ball's centre when it meets the paddle */
#define COLS 10
#define ROWS 6
#define BRICKS_X 4
#define BRICKS_Y 22

/* The default palette's colours the bot looks for. */
#define BALL_RGB 0xFFCCAA   /* colour 7 */
#define SHINE_RGB 0xF3EF7D  /* colour 12, the ball's top-left pixel */
static const unsigned long row_rgb[ROWS] = { 0xFF004D, 0xFFA300, 0xF3EF7D, 0x00E436, 0x29ADFF, 0x065AB5 };

static Display* dpy;
static Window win;
static unsigned long shot[SIZE][SIZE]; /* the screen's colours, one per screen pixel */

static double now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void pause_ms(int ms) {
    struct timespec ts = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&ts, NULL);
}

/* Reads the window, one sample from the middle of each screen pixel. */
static int grab(void) {
    XImage* img = XGetImage(dpy, win, 0, 0, SIZE * SCALE, SIZE * SCALE, AllPlanes, ZPixmap);
    if (!img) return 0;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            shot[y][x] = XGetPixel(img, x * SCALE + SCALE / 2, y * SCALE + SCALE / 2) & 0xFFFFFF;
    XDestroyImage(img);
    /* BOT_SHOT=FILE keeps the last reading as a PPM picture, for debugging. */
    const char* keep = getenv("BOT_SHOT");
    FILE* f = keep ? fopen(keep, "wb") : NULL;
    if (f) {
        fprintf(f, "P6 %d %d 255\n", SIZE, SIZE);
        for (int y = 0; y < SIZE; y++)
            for (int x = 0; x < SIZE; x++) {
                unsigned char rgb[3] = { shot[y][x] >> 16, shot[y][x] >> 8, shot[y][x] };
                fwrite(rgb, 1, 3, f);
            }
        fclose(f);
    }
    return 1;
}

/* The ball: a disc of colour 7 four pixels across, with colour 12 at the
 * ball's position less one on both axes. These offsets from the colour-12
 * pixel hold colour 7 (the ball's bottom row may sit on the paddle's edge). */
static const int disc[][2] = { { 0, -1 }, { 1, -1 }, { -1, 0 }, { 1, 0 }, { 2, 0 },
                               { -1, 1 }, { 0, 1 }, { 1, 1 }, { 2, 1 } };

static int find_ball(int* bx, int* by) {
    for (int y = 13; y < SIZE - 2; y++)
        for (int x = FIELD_L + 1; x < FIELD_R - 1; x++) {
            if (shot[y][x] != SHINE_RGB) continue;
            int ok = 1;
            for (size_t i = 0; i < sizeof disc / sizeof disc[0] && ok; i++)
                if (shot[y + disc[i][1]][x + disc[i][0]] != BALL_RGB) ok = 0;
            if (ok) { *bx = x + 1; *by = y + 1; return 1; }
        }
    return 0;
}

/* Level 1's bricks still standing, by the colour at each brick's centre. */
static int bricks_left(int standing[ROWS][COLS]) {
    int n = 0;
    for (int r = 0; r < ROWS; r++)
        for (int c = 0; c < COLS; c++) {
            int x = BRICKS_X + c * 12 + 5, y = BRICKS_Y + r * 6 + 2;
            standing[r][c] = shot[y][x] == row_rgb[r];
            n += standing[r][c];
        }
    return n;
}

/* The life icons in the top bar, one per 8-pixel slot from the right edge. */
static int lives_shown(void) {
    int n = 0;
    for (int i = 1; i <= 5; i++) {
        int any = 0;
        for (int y = 1; y <= 8; y++)
            for (int x = SIZE - 1 - i * 8; x < SIZE - 1 - i * 8 + 8 && x < SIZE; x++)
                if (shot[y][x]) any = 1;
        n += any;
    }
    return n;
}

static void point_at(double sx) {
    int x = (int)floor(sx);
    if (x < 0) x = 0;
    if (x > SIZE - 1) x = SIZE - 1;
    XWarpPointer(dpy, None, win, 0, 0, 0, 0, x * SCALE + SCALE / 2, (PADDLE_Y + 4) * SCALE);
    XFlush(dpy);
}

static void click(void) {
    if (system("xdotool click 1") != 0) fprintf(stderr, "bot: xdotool click failed\n");
}

/* Where a ball at x, y moving dx per dy (dy > 0) meets the paddle's line,
 * with the side walls folded in. */
static double landing(double x, double y, double slope) {
    double span = BALL_HI - BALL_LO;
    double l = fmod(x + slope * (CONTACT_Y - y) - BALL_LO, 2 * span);
    if (l < 0) l += 2 * span;
    if (l > span) l = 2 * span - l;
    return l + BALL_LO;
}

/* The ball's course: positions seen since it last changed direction. */
struct course { int x0, y0, x, y, n, seen; double moved; };

static void follow(struct course* c, int x, int y) {
    if (!c->seen) { *c = (struct course){ x, y, x, y, 1, 1, now() }; return; }
    if (x == c->x && y == c->y) return;
    c->moved = now();
    int dx = x - c->x, dy = y - c->y;
    int odx = c->x - c->x0, ody = c->y - c->y0;
    /* A turn in either direction starts a new course. */
    if ((dx > 0 && odx < 0) || (dx < 0 && odx > 0) || (dy > 0 && ody < 0) || (dy < 0 && ody > 0)) {
        c->x0 = c->x; c->y0 = c->y; c->n = 1;
    }
    c->x = x; c->y = y; c->n++;
}

/* The pointer x that sends a ball landing at lx towards the lowest standing
 * brick nearest to it: the paddle's centre sits off the ball by rel * 12,
 * and the ball leaves at the angle whose sine is rel. */
static double aim(double lx, int standing[ROWS][COLS], double wobble) {
    double best = 1e9, rel = 0;
    for (int c = 0; c < COLS; c++)
        for (int r = ROWS - 1; r >= 0; r--) {
            if (!standing[r][c]) continue;
            double tx = BRICKS_X + c * 12 + 5.5, ty = BRICKS_Y + r * 6 + 5;
            double dx = tx - lx, dy = CONTACT_Y - ty;
            double s = dx / sqrt(dx * dx + dy * dy);
            if (fabs(s) < 0.8 && fabs(dx) < best) { best = fabs(dx); rel = s; }
            break;
        }
    if (best > 1e8) rel = wobble;
    return lx - rel * PADDLE_W / 2;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: breakout_bot WINDOW_ID\n");
        return 2;
    }
    dpy = XOpenDisplay(NULL);
    if (!dpy) return 2;
    win = (Window)strtoul(argv[1], NULL, 0);

    enum { START, LEVEL1, CLEARED, LEVEL2, LOST } phase = START;
    int standing[ROWS][COLS];
    struct course ball = { 0 };
    double t0 = now(), since = t0, last_seen = t0;
    double deadline = t0 + 300;
    int clear_count = 0, lives_before = 0;

    /* Into the window, then a click leaves the title for a game; moving the
     * pointer hands the paddle to the mouse, and the next click launches. */
    point_at(64);
    pause_ms(300);
    click();
    pause_ms(500);
    point_at(60);
    pause_ms(100);
    point_at(64);
    pause_ms(200);
    click();
    phase = LEVEL1;
    fprintf(stderr, "bot: level 1 launched\n");

    while (now() < deadline) {
        pause_ms(5);
        if (!grab()) { fprintf(stderr, "bot: cannot read the window\n"); return 1; }
        double t = now();
        int bx, by, have = find_ball(&bx, &by);
        if (have) { follow(&ball, bx, by); last_seen = t; }
        int n = bricks_left(standing);

        if (phase == LEVEL1) {
            clear_count = n == 0 ? clear_count + 1 : 0;
            if (clear_count >= 20) {
                phase = CLEARED; since = t;
                fprintf(stderr, "bot: level 1 cleared after %.1f s\n", t - t0);
                continue;
            }
            if (!have) continue;
            /* A lost ball is served again and waits on the paddle. */
            if (t - ball.moved > 1.0) {
                fprintf(stderr, "bot: the ball was lost in level 1; launching again\n");
                click();
                ball.moved = now();
                continue;
            }
            double dx = ball.x - ball.x0, dy = ball.y - ball.y0;
            if (dy > 0 && ball.n >= 3 && ball.y > 60) {
                double lx = landing(ball.x, ball.y, dx / dy);
                point_at(aim(lx, standing, 0.5 * sin((t - t0) * 0.7)));
            } else if (dy <= 0 || ball.y <= 60) {
                point_at(ball.x);
            }
        } else if (phase == CLEARED) {
            /* The next level is served after 90 frames; launch when the
             * ball has sat on the paddle for a while. */
            if (t - since > 2.5) {
                point_at(64);
                pause_ms(100);
                click();
                phase = LEVEL2; since = now(); ball.seen = 0;
                lives_before = lives_shown();
                fprintf(stderr, "bot: level 2 launched\n");
            }
        } else if (phase == LEVEL2) {
            if (have) {
                double dx = ball.x - ball.x0, dy = ball.y - ball.y0;
                double lx = dy > 0 && ball.n >= 2 ? landing(ball.x, ball.y, dx / dy) : ball.x;
                /* Keep the paddle at the far side from where the ball comes down. */
                point_at(lx < 64 ? FIELD_R - PADDLE_W / 2 : FIELD_L + PADDLE_W / 2);
            } else if (t - last_seen > 0.5 && t - since > 1.0) {
                phase = LOST; since = t;
                fprintf(stderr, "bot: life lost after %.1f s\n", t - t0);
            }
        } else if (phase == LOST) {
            if (t - since > 1.5) {
                int lives = lives_shown();
                fprintf(stderr, "bot: done after %.1f s, lives %d -> %d\n", t - t0, lives_before, lives);
                XCloseDisplay(dpy);
                if (lives != lives_before - 1) return 1;
                printf("lives %d\n", lives);
                return 0;
            }
        }
    }
    fprintf(stderr, "bot: out of time (phase %d, %d bricks left)\n", (int)phase,
            bricks_left(standing));
    XCloseDisplay(dpy);
    return 1;
}
