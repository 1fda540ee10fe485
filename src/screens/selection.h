#pragma once
#include <cstdint>
#include <string>
namespace rovak {
struct Run;
int16_t ChooseDriveAndDocument(Run& run);
int16_t SelectDocument(Run& run);
int16_t PickDocumentNumber(Run& run);
void ShowDocumentPage(Run& run, int first, int count);
void SetNewDocumentDefaults(Run& run);
void MakeNewDocumentTitle(Run& run);
void ToFullWidth(std::string& text);
void TitleTimeStamp(const Run& run, char* buffer);
int16_t ParseWideDigits(const uint8_t* text, int length);
}  // namespace rovak
