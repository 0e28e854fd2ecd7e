/* What the C translation unit reports about the public records. */
#ifndef RUZID_TESTS_LAYOUT_PUBLIC_HEADERS_C_H_
#define RUZID_TESTS_LAYOUT_PUBLIC_HEADERS_C_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name is the key for matching with C++, since the two sides may list records in different
   order. */
typedef struct CRecordSize {
  const char* record;
  size_t size;
} CRecordSize;

typedef struct CFieldLayout {
  const char* record;
  const char* field;
  size_t offset;
  size_t width;
} CFieldLayout;

/* Both table functions lend static arrays through out and return the entry count. */
size_t ruzid_c_record_sizes(const CRecordSize** out);
size_t ruzid_c_field_layouts(const CFieldLayout** out);
uint32_t ruzid_c_round_trip_data_length(uint32_t n);

#ifdef __cplusplus
}
#endif

#endif /* RUZID_TESTS_LAYOUT_PUBLIC_HEADERS_C_H_ */
