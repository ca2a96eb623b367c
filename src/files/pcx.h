// PCX export of the Graph window's drawing area.
#pragma once

struct xobject;

bool pcx_export(const char* name);
int pcx_put(int value);
int pcx_run(int value, int count);
void pcx_entered(xobject* field);       // "pcx filename" completion
