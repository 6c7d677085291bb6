# Sanitizer builds of the test suite (scripts/test-sanitizers.sh):
#   -DCAIRNKEEP_SANITIZE=address,undefined   AddressSanitizer and UBSan
#   -DCAIRNKEEP_SANITIZE=thread              ThreadSanitizer
# Every target is instrumented; a finding stops the program with a report,
# so the test that ran it fails.
set(CAIRNKEEP_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread); empty for none")
if(CAIRNKEEP_SANITIZE)
  add_compile_options(-fsanitize=${CAIRNKEEP_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CAIRNKEEP_SANITIZE})
endif()
