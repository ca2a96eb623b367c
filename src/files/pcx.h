// PCX export of the Graph window's drawing area.
#pragma once
#include <cstdio>

struct xobject;

bool pcx_export(const char* name);
int pcx_put(int value);
int pcx_run(int value, int count);
void pcx_entered(xobject* field);  // "pcx filename" completion

// The stream the encoder writes to: the open export file, or null.
extern FILE* pcx_file;
