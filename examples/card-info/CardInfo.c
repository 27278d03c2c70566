/* card-info: lists the cards of this machine with their versions.
 *
 * Counts the cards, opens each one as owner (without hardware when there is no
 * card at all), prints the SDK, FPGA, board and driver versions, the serial
 * number and the video mode, and closes it again. Exit status 0 when every card
 * could be opened, 1 otherwise. */
#include <stdio.h>

#include "sdk/api/Vq8800play.h"

static void PrintVersion(const char* label, uint32_t ok, uint32_t value) {
    if (ok) {
        printf("  %-15s 0x%08X\n", label, (unsigned)value);
    } else {
        printf("  %-15s (not available)\n", label);
    }
}

static int ShowCard(uint32_t card, uint32_t openArgument) {
    uint32_t fpga = 0, board = 0, driver = 0, serial = 0, mode = 0;
    uint32_t okFpga, okBoard, okDriver, okSerial, okMode;

    if (!Quarnel_OpenCard(openArgument, card)) {
        printf("card %u: cannot be opened\n", (unsigned)card);
        return 0;
    }
    okFpga = Quarnel_GetFPGAVersion(&fpga, card);
    okBoard = Quarnel_GetBoardVersion(&board, card);
    okDriver = Quarnel_GetDriverVersion(&driver, card);
    okSerial = Quarnel_GetSerialNumber(&serial, card);
    okMode = Quarnel_GetVideoMode(&mode, card);

    printf("card %u%s\n", (unsigned)card, (openArgument & QN_OPEN_NO_HARDWARE) ? " (no hardware)" : "");
    PrintVersion("FPGA version", okFpga, fpga);
    PrintVersion("board version", okBoard, board);
    PrintVersion("driver version", okDriver, driver);
    PrintVersion("serial number", okSerial, serial);
    if (okMode) {
        printf("  %-15s %s\n", "video mode", mode == 1 ? "625 lines, 25 frames/s" : "525 lines, 29.97 frames/s");
    } else {
        printf("  %-15s (not available)\n", "video mode");
    }
    Quarnel_CloseCard(card);
    return 1;
}

int main(void) {
    uint32_t sdk = 0, count = 0, card;
    int ok = 1;

    Quarnel_GetSdkVersion(&sdk);
    printf("SDK version 0x%08X\n", (unsigned)sdk);
    if (!Quarnel_GetTotalCardNumber(&count)) {
        printf("the cards cannot be counted\n");
        return 1;
    }
    printf("%u card(s)\n", (unsigned)count);
    if (count == 0) return ShowCard(0, QN_OPEN_OWNER | QN_OPEN_NO_HARDWARE) ? 0 : 1;
    if (count > 16) count = 16;
    for (card = 0; card < count; ++card) {
        if (!ShowCard(card, QN_OPEN_OWNER)) ok = 0;
    }
    return ok ? 0 : 1;
}
