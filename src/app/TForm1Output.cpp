// PDF outputs of the main window: save the watermarked PDF, save the current page as PDF, and
// the re-save tool. (Placeholders until the PDF outputs are built.)
#include "TForm1.h"

void TForm1::btn1Click() {}
void TForm1::N7Click() {}
void TForm1::N23Click() {}
