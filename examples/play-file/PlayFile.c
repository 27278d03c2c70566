/* play-file: plays a media file on air on card 0 through the Quarnel_Media exports.
 *
 *   play-file FILE [BITMAP]
 *
 * Opens the card as owner (without hardware when there is no card), turns
 * media playback on with the card's live input off, cues FILE and switches it
 * on air. Once a second it prints the picture on air (the on-air time code,
 * as a count of the card's 25 frames a second) and the level of the sound on
 * air (in dB against the card's reference level, as its level meter shows
 * it). At the library's end of the file it compares the time on air with the
 * file's duration, in seconds (the file's frame rate may be any), writes the
 * output frame as a bitmap (BITMAP, by default "play-file.bmp" in the current
 * folder) and prints its path. The media filters and the renderers must be
 * registered (qn-regsvr); `./dev run` does that in a registry of the build's
 * own. Exit status 0 when the file played to its end; otherwise 1, after a
 * line that says why. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wchar.h>

#include "sdk/api/Vq8800play.h"

static void SleepMs(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* The frames a packed time code names at 25 frames a second. */
static unsigned long Frames(PackedTimeCode t) {
    return ((t >> 24) * 3600UL + ((t >> 16) & 0xFF) * 60UL + ((t >> 8) & 0xFF)) * 25UL + (t & 0xFF);
}

/* A path as the exports take it (wide characters); NULL when it cannot be converted. */
static wchar_t* Wide(const char* path) {
    const size_t n = mbstowcs(NULL, path, 0);
    wchar_t* w;
    if (n == (size_t)-1) return NULL;
    w = (wchar_t*)malloc((n + 1) * sizeof(wchar_t));
    if (w != NULL) mbstowcs(w, path, n + 1);
    return w;
}

/* The card's level meter (0..255, 3.4 steps a decibel over the 35 dB below
 * its reference level) in dB against that level. */
static double Decibels(uint32_t level) { return (double)level / 3.4 - 35.0; }

/* A file time code in seconds: its frames count in the file's own frame rate. */
static double FileSeconds(PackedTimeCode t, double framesPerSecond) {
    const double whole = (t >> 24) * 3600.0 + ((t >> 16) & 0xFF) * 60.0 + ((t >> 8) & 0xFF);
    return framesPerSecond > 0.0 ? whole + (t & 0xFF) / framesPerSecond : whole;
}

/* How far the picture on air may stop short of the file's duration at its end:
 * the file's last frame, the output frame it is shown in and the sound that
 * may outlast the pictures (a tenth of a second). */
static double EndTolerance(double framesPerSecond) {
    return (framesPerSecond > 0.0 ? 1.0 / framesPerSecond : 0.04) + 0.04 + 0.1;
}

static int Play(const wchar_t* file, const wchar_t* bitmap, const char* bitmapName) {
    MediaFileInformation info;
    double duration, fps, onAir = 0.0, last = -1.0;
    int polls = 0, stillPolls = 0, ended = 0;
    QnHandle endOfFile = 0;

    memset(&info, 0, sizeof info);
    /* The switch clears the end-of-file event first: it needs one. */
    if (!Quarnel_InitialEndOfFilePlaybackEvent(L"play-file end of file", &endOfFile, 0)) {
        printf("the end-of-file event cannot be made\n");
        return 0;
    }
    if (!Quarnel_EnableMediaFilePlayback(0) || !Quarnel_DisableCapturedStreamPlayback(0)) {
        printf("media playback cannot be turned on\n");
        return 0;
    }
    if (!Quarnel_MediaNextOpen(file, 0)) {
        printf("the file cannot be opened\n");
        return 0;
    }
    if (!Quarnel_MediaSwitch(0)) {
        printf("the file cannot be switched on air\n");
        return 0;
    }
    Quarnel_MediaGetFileInformation(&info, 0);
    fps = (double)info.framesPerSecond;
    duration = FileSeconds(info.duration, fps);
    printf("on air: %ux%u, %.2f frames/s, %.2f s\n", (unsigned)info.width, (unsigned)info.height, fps, duration);
    /* Until the library's end of file (it pauses the file on air at its end; this
     * program never pauses it), or the picture on air stands still for 5 s. A
     * line a second. */
    while (!ended && stillPolls < 50) {
        PackedTimeCode t = 0;
        uint32_t state = 0;
        SleepMs(100);
        ++polls;
        if (Quarnel_MediaGetStatus(&state, 0) && state == 1) ended = 1;
        Quarnel_MediaGetTimeCode(&t, 0);
        onAir = Frames(t) / 25.0;
        stillPolls = onAir == last ? stillPolls + 1 : 0;
        last = onAir;
        if (polls % 10 == 0 || ended) {
            uint32_t left = 0, right = 0;
            Quarnel_MediaGetAudioPlaybackVolumn(&left, &right, 0);
            printf("%3d s  on air %5lu  audio %6.1f dB\n", (polls + 9) / 10, Frames(t),
                   Decibels(left > right ? left : right));
            fflush(stdout);
        }
    }
    if (!ended) {
        printf("the picture on air stood still for 5 s at %.2f s of %.2f s before the end of the file\n", onAir,
               duration);
        return 0;
    }
    if (onAir + EndTolerance(fps) < duration) {
        printf("the file ended at %.2f s of its %.2f s\n", onAir, duration);
        return 0;
    }
    printf("played to the end: %.2f s of %.2f s\n", onAir, duration);
    remove(bitmapName); /* an older one must not pass for this run's */
    if (!Quarnel_RecorderPlaybackFrameToFile(bitmap, 0)) {
        printf("the output frame cannot be written to %s\n", bitmapName);
        return 0;
    }
    /* The bitmap is written with the next frame: wait for it, 5 s at most. */
    for (int i = 0; i < 100; ++i) {
        FILE* f = fopen(bitmapName, "rb");
        if (f != NULL) {
            fclose(f);
            printf("output frame: %s\n", bitmapName);
            return 1;
        }
        SleepMs(50);
    }
    printf("the output frame did not reach %s\n", bitmapName);
    return 0;
}

int main(int argc, char** argv) {
    uint32_t count = 0;
    const char* bitmapName = argc > 2 ? argv[2] : "play-file.bmp";
    wchar_t* file;
    wchar_t* bitmap;
    int ok;

    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [BITMAP]\n", argv[0]);
        return 2;
    }
    file = Wide(argv[1]);
    bitmap = Wide(bitmapName);
    if (file == NULL || bitmap == NULL) {
        fprintf(stderr, "a path cannot be converted\n");
        return 2;
    }
    if (!Quarnel_GetTotalCardNumber(&count) ||
        !Quarnel_OpenCard(count == 0 ? (QN_OPEN_OWNER | QN_OPEN_NO_HARDWARE) : QN_OPEN_OWNER, 0)) {
        printf("card 0 cannot be opened\n");
        return 1;
    }
    ok = Play(file, bitmap, bitmapName);
    Quarnel_CloseCard(0);
    free(file);
    free(bitmap);
    return ok ? 0 : 1;
}
