// Handlers of the send side: manual send, automatic send and file send.
#include "tform1.h"

#include "app/state.h"
#include "ui_tform1.h"

void TForm1::Send_ButtonClick() { }

void TForm1::Auto_SendClick() { }

void TForm1::AutoSend_TimeChange() { }

void TForm1::Timer2Timer() { }

void TForm1::S_ClearClick() { }

void TForm1::Send_BoxChange() { }

void TForm1::Open_FilseClick() { }

void TForm1::Send_FilesClick() { }

void LeaveFileMode() { }
