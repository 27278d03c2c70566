// The card's API object: the play card's layer on this card's board support.
#include "sdk/api/SdkApi.h"

CVq8800playSdkApi::CVq8800playSdkApi(CVq8800playMainFunc* engine, CVq8800playBoardSupport* board)
    : CPlayCardSdkApi(engine, board), vqBoard_(board) {}
