/* The configuration service client ("cfg:u"): the user's settings (language, country, name)
 * and the console's region and model. */
#pragma once

#include <3ds/types.h>

QUILL_EXTERN_C_BEGIN

typedef enum {
  CFG_LANGUAGE_JP = 0,
  CFG_LANGUAGE_EN = 1,
  CFG_LANGUAGE_FR = 2,
  CFG_LANGUAGE_DE = 3,
  CFG_LANGUAGE_IT = 4,
  CFG_LANGUAGE_ES = 5,
  CFG_LANGUAGE_ZH = 6,
  CFG_LANGUAGE_KO = 7,
  CFG_LANGUAGE_NL = 8,
  CFG_LANGUAGE_PT = 9,
  CFG_LANGUAGE_RU = 10,
  CFG_LANGUAGE_TW = 11,
} CFG_Language;

typedef enum {
  CFG_REGION_JPN = 0,
  CFG_REGION_USA = 1,
  CFG_REGION_EUR = 2,
  CFG_REGION_AUS = 3,
  CFG_REGION_CHN = 4,
  CFG_REGION_KOR = 5,
  CFG_REGION_TWN = 6,
} CFG_Region;

typedef enum {
  CFG_MODEL_3DS = 0,
  CFG_MODEL_3DSXL = 1,
  CFG_MODEL_N3DS = 2,
  CFG_MODEL_2DS = 3,
  CFG_MODEL_N3DSXL = 4,
  CFG_MODEL_N2DSXL = 5,
} CFG_SystemModel;

/* Configuration blocks GetConfigInfoBlk2 reads, each read whole: the user name (0x1C bytes,
 * UTF-16 with a NUL after at most 10 characters), the language (1 byte), the country (4
 * bytes, the country number in the last). */
#define CFG_BLOCK_USERNAME 0x000A0000u
#define CFG_BLOCK_LANGUAGE 0x000A0002u
#define CFG_BLOCK_COUNTRY 0x000B0000u

/* Opens the session on the first call; later calls only count. */
Result cfguInit(void);
/* Releases one cfguInit; the last one closes the session. */
void cfguExit(void);

/* Each stores its answer where its pointer points only when the service answered with
 * success. */
Result CFGU_SecureInfoGetRegion(u8* region);
/* Whether the console is an American one set to Canada or the United States. */
Result CFGU_GetRegionCanadaUSA(u8* value);
Result CFGU_GetSystemModel(u8* model);
/* 0 on the 2DS, 1 on every other model. */
Result CFGU_GetModelNintendo2DS(u8* value);
/* The two-letter code of country number `code` (the first letter in the low byte). */
Result CFGU_GetCountryCodeString(u16 code, u16* string);
/* The country number of a two-letter code. */
Result CFGU_GetCountryCodeID(u16 string, u16* code);
/* Block `blkID`, `size` bytes (exactly the block's size), into `outData`. */
Result CFGU_GetConfigInfoBlk2(u32 size, u32 blkID, void* outData);
/* The system language, a CFG_LANGUAGE_* value (block CFG_BLOCK_LANGUAGE). */
Result CFGU_GetSystemLanguage(u8* language);

QUILL_EXTERN_C_END
