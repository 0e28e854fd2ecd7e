/* A program that uses an installed ruzid as a user's program would, built
 * the same for Linux (against libruzid.so and its DDEML engine) and for
 * Windows (against ruzid.dll and the system's DDEML):
 *
 *   - it binds its host routines with ruzid_bind_host,
 *   - a form offers the service RZPKG, topic Prices, item "price" ("srvr")
 *     and gives the item a value ("updt"),
 *   - a plain DDEML client in the same process connects and requests the
 *     item.
 *
 * Exit status 0 when the client received the value and the host saw the
 * item bound; 1, with the step that failed, otherwise. */
#include <stdio.h>
#include <string.h>

#include "ruzid/bridge.h"
#include "ruzid/dde.h"
#include "ruzid/host.h"

static const char kService[] = "RZPKG";
static const char kTopic[] = "Prices";
static const char kItem[] = "price";
static const char kValue[] = "12.50";

enum { kScreenObject = 7 };

static int boundItems = 0;

static int32_t RUZID_CDECL OsInfo(uint8_t* block) {
  block[2] = 131; /* a platform the bridge supports */
  return 0;
}

static int32_t RUZID_CDECL RegisterCd(const uint8_t* code, const uint32_t* value,
                                      RuzidHostEntry entry) {
  (void)code;
  (void)value;
  (void)entry;
  return 0;
}

/* Every request is accepted; binding an item gives its target back as the
 * screen object. */
static int32_t RUZID_CDECL Tessel2(HostCallBlock* block, void* arg2, void* arg3, void* arg4) {
  (void)arg2;
  (void)arg3;
  (void)arg4;
  block->hostStatus = 0;
  if (block->hostFunction == 21) {
    block->hostObject = block->hostTarget;
    ++boundItems;
  }
  return 0;
}

static HDDEDATA CALLBACK QuietClient(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2,
                                     HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2) {
  (void)type;
  (void)format;
  (void)conv;
  (void)hsz1;
  (void)hsz2;
  (void)data;
  (void)data1;
  (void)data2;
  return NULL;
}

/* A fixed-length text field: the text, then spaces. */
static void SetField(char* field, size_t size, const char* text) {
  memset(field, ' ', size);
  memcpy(field, text, strlen(text));
}

static int Fail(const char* step) {
  fprintf(stderr, "consumer: %s\n", step);
  return 1;
}

/* The client's side: connect, request the item, compare. */
static int RequestPrice(void) {
  DWORD instance = 0;
  if (DdeInitializeA(&instance, &QuietClient, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    return Fail("DdeInitializeA failed");
  }
  HSZ service = DdeCreateStringHandleA(instance, kService, CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(instance, kTopic, CP_WINANSI);
  HSZ item = DdeCreateStringHandleA(instance, kItem, CP_WINANSI);
  int status = 1;
  HCONV conv = DdeConnect(instance, service, topic, NULL);
  if (conv == NULL) {
    Fail("DdeConnect found no server for RZPKG|Prices");
  } else {
    HDDEDATA data = DdeClientTransaction(NULL, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, NULL);
    char text[32] = {0};
    if (data == NULL) {
      Fail("the request of \"price\" failed");
    } else {
      DdeGetData(data, (LPBYTE)text, sizeof text - 1, 0);
      DdeFreeDataHandle(data);
      if (strcmp(text, kValue) != 0) {
        fprintf(stderr, "consumer: \"price\" is \"%s\", expected \"%s\"\n", text, kValue);
      } else {
        printf("consumer: the client received price = %s\n", text);
        status = 0;
      }
    }
    DdeDisconnect(conv);
  }
  DdeFreeStringHandle(instance, service);
  DdeFreeStringHandle(instance, topic);
  DdeFreeStringHandle(instance, item);
  DdeUninitialize(instance);
  return status;
}

int main(void) {
  const RuzidHostRoutines routines = {&OsInfo, &RegisterCd, &Tessel2};
  ruzid_bind_host(&routines);

  HostContext host;
  memset(&host, 0, sizeof host);
  host.hostHandle = 1;
  memcpy(host.ownerId, "CONSUMER ", sizeof host.ownerId);

  ItemEntry items[1];
  memset(items, 0, sizeof items);
  SetField(items[0].itemName, sizeof items[0].itemName, kItem);
  items[0].itemValue = kScreenObject;

  BridgeRequest request;
  memset(&request, 0, sizeof request);
  memcpy(request.functionCode, "srvr", 4);
  SetField(request.serviceName, sizeof request.serviceName, kService);
  SetField(request.topicName, sizeof request.topicName, kTopic);
  request.count = 1;
  RUZID(&host, &request, items, NULL, NULL, NULL, NULL, NULL, NULL);
  if (request.returnCode != RUZID_OK) {
    fprintf(stderr, "consumer: srvr returned %u\n", (unsigned)request.returnCode);
    return 1;
  }
  if (boundItems != 1) return Fail("the host was not asked to bind the item");
  const uint32_t handle = request.handle;

  char value[sizeof kValue];
  memcpy(value, kValue, sizeof value);
  memcpy(request.functionCode, "updt", 4);
  request.handle = handle;
  request.count = 1;
  items[0].itemValue = (uint32_t)strlen(kValue);
  RUZID(&host, &request, items, value, NULL, NULL, NULL, NULL, NULL);
  if (request.returnCode != RUZID_OK) {
    fprintf(stderr, "consumer: updt returned %u\n", (unsigned)request.returnCode);
    return 1;
  }

  const int status = RequestPrice();

  memcpy(request.functionCode, "disc", 4);
  request.handle = handle;
  RUZID(&host, &request, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
  if (status == 0 && request.returnCode != RUZID_OK) return Fail("disc failed");
  return status;
}
