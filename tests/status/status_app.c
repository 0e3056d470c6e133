/* A status screen as a developer writes one: a greeting in the system language, then the
 * battery, the charger, the lid, the sliders and the network, read every frame. Each change
 * is also written as one debug line ("battery 3 bars 55% charging 1 ..."), so a script's
 * changes can be followed frame by frame. START ends it. */
#include <3ds.h>

#include <stdio.h>
#include <string.h>

static const char* const kGreetings[] = {
    "Konnichiwa", "Hello",    "Bonjour", "Hallo", "Ciao",   "Hola",
    "Ni hao",     "Annyeong", "Hallo",   "Ola",   "Privet", "Ni hao",
};
static const char* const kRegions[] = {"JPN", "USA", "EUR", "AUS", "CHN", "KOR", "TWN"};

typedef struct {
  u8 bars, percent, charging, adapter, shell, volume, slider, wifiBars;
  u32 steps, wifi, network;
  int depth; /* osGet3DSliderState in hundredths */
} Status;

static void readStatus(Status* s) {
  PTMU_GetBatteryLevel(&s->bars);
  PTMU_GetBatteryChargeState(&s->charging);
  PTMU_GetAdapterState(&s->adapter);
  PTMU_GetShellState(&s->shell);
  PTMU_GetTotalStepCount(&s->steps);
  MCUHWC_GetBatteryLevel(&s->percent);
  MCUHWC_GetSoundSliderLevel(&s->volume);
  MCUHWC_Get3dSliderLevel(&s->slider);
  ACU_GetWifiStatus(&s->wifi);
  ACU_GetStatus(&s->network);
  s->wifiBars = osGetWifiStrength();
  s->depth = (int)(osGet3DSliderState() * 100.0f + 0.5f);
}

static int same(const Status* a, const Status* b) {
  return a->bars == b->bars && a->percent == b->percent && a->charging == b->charging &&
         a->adapter == b->adapter && a->shell == b->shell && a->volume == b->volume &&
         a->slider == b->slider && a->wifiBars == b->wifiBars && a->steps == b->steps &&
         a->wifi == b->wifi && a->network == b->network && a->depth == b->depth;
}

int main(void) {
  gfxInitDefault();
  consoleInit(GFX_TOP, NULL);
  cfguInit();
  ptmuInit();
  mcuHwcInit();
  acInit();

  u8 language = 0, region = 0, model = 0;
  u8 name[0x1C] = {0}, country[4] = {0};
  u16 code = 0;
  CFGU_GetSystemLanguage(&language);
  CFGU_SecureInfoGetRegion(&region);
  CFGU_GetSystemModel(&model);
  CFGU_GetConfigInfoBlk2(sizeof name, CFG_BLOCK_USERNAME, name);
  CFGU_GetConfigInfoBlk2(sizeof country, CFG_BLOCK_COUNTRY, country);
  CFGU_GetCountryCodeString(country[3], &code);

  /* The name is UTF-16; this screen shows its ASCII letters. */
  char user[11] = {0};
  for (int i = 0; i < 10 && name[2 * i] != 0; i++) user[i] = (char)name[2 * i];
  printf("\x1b[1;1H%s, %s!", language < 12 ? kGreetings[language] : "?", user);
  printf("\x1b[2;1Hregion %s, model %u, country %c%c", region < 7 ? kRegions[region] : "?", model,
         code & 0xFF, code >> 8);

  Status last;
  memset(&last, 0xFF, sizeof last); /* no reading looks like this: the first one is shown */
  while (aptMainLoop()) {
    hidScanInput();
    if (hidKeysDown() & KEY_START) break;
    Status now;
    readStatus(&now);
    if (!same(&now, &last)) {
      char line[128];
      int n = snprintf(line, sizeof line,
                       "battery %u bars %u%% charging %u adapter %u lid %u steps %lu volume %u "
                       "3d %u (%d%%) wifi %u/%lu/%lu",
                       now.bars, now.percent, now.charging, now.adapter, now.shell,
                       (unsigned long)now.steps, now.volume, now.slider, now.depth, now.wifiBars,
                       (unsigned long)now.wifi, (unsigned long)now.network);
      svcOutputDebugString(line, n);
      printf("\x1b[4;1H\x1b[2Kbattery: %u bars, %u%%%s", now.bars, now.percent,
             now.charging ? ", charging" : "");
      printf("\x1b[5;1H\x1b[2Kcharger: %s", now.adapter ? "plugged in" : "unplugged");
      printf("\x1b[6;1H\x1b[2Ksteps: %lu", (unsigned long)now.steps);
      printf("\x1b[7;1H\x1b[2Kvolume: %u of 63", now.volume);
      printf("\x1b[8;1H\x1b[2K3D: %d%%", now.depth);
      printf("\x1b[9;1H\x1b[2Kwifi: %s, %u bars", now.network == 3 ? "online" : "offline",
             now.wifiBars);
      last = now;
    }
    gfxFlushBuffers();
    gfxSwapBuffers();
    gspWaitForEvent(GSPGPU_EVENT_VBlank0, true);
  }

  acExit();
  mcuHwcExit();
  ptmuExit();
  cfguExit();
  gfxExit();
  return 0;
}
