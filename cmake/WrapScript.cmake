# Writes OUTPUT as HEAD, BODY and TAIL one after another: a script of others kept in a scope of
# its own (cmake -DHEAD=... -DBODY=... -DTAIL=... -DOUTPUT=... -P WrapScript.cmake).
file(READ ${HEAD} head)
file(READ ${BODY} body)
file(READ ${TAIL} tail)
file(WRITE ${OUTPUT} "${head}${body}\n${tail}")
